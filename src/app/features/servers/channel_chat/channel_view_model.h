#pragma once
// The body of a text channel (ChannelView): it stands between the user and the channel's state
// holder. It turns scrolling, typing, pasting, picking and keys into the holder's events and its
// states into what the thread, the slash menu, the mention picker and the composer or command form
// show. It owns the channel's share of the thread composer: the `ChannelChatComposer` adapter of
// the shared `ComposerSession`, the reply and edit bars, and the gates of sending, attaching,
// reacting and mentioning everyone, read on every use from the route arguments' permissions
// (absent permissions deny all), so that a permission taken away shows at once.
//
// Keys of the field go to the slash menu first, then to the mention picker, then to the field.
// Paging: an offset within 200 px of the oldest end asks for an older page; within 200 px of the
// newest end, while a newer slice exists and no reveal jump runs, for a newer one.
//
// Main thread. Work that resumes after an await (the file picker, the preview, the reveal after a
// frame) does nothing once the model has gone.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/completer.h"
#include "core/media/media_platform.h"
#include "core/navigation/route_args.h"
#include "features/servers/bloc/channel_chat_state.h"
#include "features/servers/channel_chat/channel_mention_picker.h"
#include "features/servers/channel_chat/channel_message_list.h"
#include "features/servers/channel_chat/channel_view_basics.h"
#include "l10n/app_localizations.h"
#include "shared/bots/blank_sources.h"
#include "shared/bots/command_form_model.h"
#include "shared/bots/slash_menu_model.h"
#include "shared/composer/composer_session.h"
#include "shared/design/composer/design_composer_model.h"
#include "shared/threads/media_preview.h"
#include "shared/threads/media_viewer_requests.h"

namespace ravok::design {
class FaceServices;
}

namespace ravok::servers {

class ChannelViewModel;

// A channel message handed to the forward picker: its text as written (tokens kept) and as plain
// text, its server, and its attachment with the channel and message its files go under.
struct ChannelForward {
  QString text;
  QString plainText;
  QString serverId;
  std::optional<network::ChannelAttachmentDescriptor> attachment;
  QString channelId;
  QString mediaMessageId;
  // The picker's preview: the plain text, or the attachment's stand-in line.
  QString preview;
};

// What the view needs of its surroundings.
struct ChannelViewPorts {
  ChannelViewPorts(std::function<const ChannelChatState&()> s, std::function<void(ChannelChatEvent)> d,
                   chats::MediaPreviewDoor& p, media::MediaPlatform& m, std::function<void(const QString&)> t)
      : state(std::move(s)), dispatch(std::move(d)), preview(p), platform(m), toast(std::move(t)) {}
  // The channel's state holder: its current state, and its events.
  std::function<const ChannelChatState&()> state;
  std::function<void(ChannelChatEvent)> dispatch;
  chats::MediaPreviewDoor& preview;
  media::MediaPlatform& platform;
  // A short plain toast.
  std::function<void(const QString&)> toast;
  storage::DraftStore* drafts = nullptr;
  // The holder was given an upload manager and an attachment sender.
  bool filesOffered = false;
  // The server's channels other than secret ones, for command blanks; none: no lookup.
  std::function<QCoro::Task<QList<network::ChannelSummary>>()> blankChannels;
  // Tells the notification listener that the channel is viewed; none without one.
  std::function<void(const QString& channelId)> markViewed;
  // Where Enter sends (every desktop).
  bool enterSends = true;
  // Who is a known deleted account, for mention names; none: nobody is.
  const design::FaceServices* faces = nullptr;
  // "Copy text": the clipboard and its toast; none: not offered.
  std::function<void(const QString&)> copy;
  // The forward picker and its run; none: not offered.
  std::function<void(ChannelForward)> forward;
  // Who reacted to a message, per emoji; none: the chips name nobody.
  std::function<QCoro::Task<design::ReactionTallies>(qint64 messageId)> whoReacted;
  // The attachment tiles' store, downloader and "Save as…"; none: no pictures.
  std::optional<ChannelTilePorts> tiles;
  // The report sheet for one message of the channel; none while reports are not offered.
  std::function<void(QString messageId, QString senderId, bool senderIsBot, std::optional<QString> displayName,
                     std::optional<QString> username)>
      report;
};

// A file through the pre-send preview with the composer's text as its caption: the composer is
// emptied meanwhile, and a dismissed preview puts its text and mention picks back. The first file
// chosen with its bytes; none when the preview is dismissed, when `owner` went meanwhile, or when
// the bytes cannot be read (after `unreadable`).
struct PreviewedFile {
  QByteArray bytes;
  QString name;
  QString caption;
};
QCoro::Task<std::optional<PreviewedFile>> previewFromComposer(chats::MediaPreviewDoor& preview,
                                                              composer::ComposerController& field,
                                                              QPointer<QObject> owner, media::PickedFile file,
                                                              std::function<void()> unreadable);

// The channel's adapter of the composer session.
class ChannelChatComposer final : public composer::ChannelComposerPort {
 public:
  ChannelChatComposer(ChannelViewModel& view) : view_(view) {}
  bool maySend() const override;
  bool isReady() const override;
  bool canEdit(const composer::ChannelComposerRow& row) const override;
  bool canDelete(const composer::ChannelComposerRow& row) const override;
  void sendMessage(QString text, std::optional<composer::ChannelComposerRow> replyTo,
                   composer::SendCompletion done) override;
  void editMessage(composer::ChannelComposerRow row, QString text, composer::SendCompletion done) override;
  void toNewest() override;
  // Stored text with mention tokens back into composer text and picks, over the ready state's
  // names, handles and roles (an empty directory before it is ready).
  composer::ComposerDraft draftOf(const QString& text) const override;

 private:
  ChannelViewModel& view_;
};

// The composer's view of one channel row.
composer::ChannelComposerRow composerRowOf(const ChannelChatRow& row);

// The labels of the bots that read every message here: the roster name, else the sender name,
// else the short user label; none unless the state is ready and the server seats bots.
std::optional<QStringList> roomBotsOf(const ChannelChatState& state);

// The command form's member, role and channel choices of a state (empty unless it is ready).
bots::BlankSources blankSourcesOf(const ChannelChatState& state,
                                  std::function<QCoro::Task<QList<network::ChannelSummary>>()> channels);

class ChannelViewModel : public QObject, public ChannelViewBasics {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the channel page")
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)
  Q_PROPERTY(int skeletonRows READ skeletonRows CONSTANT)
  Q_PROPERTY(bool wide READ wide CONSTANT)
  Q_PROPERTY(bool mayReact READ mayReact NOTIFY changed)
  // The head of the thread: the bots that read every message here, when the server seats bots.
  Q_PROPERTY(QStringList roomBots READ roomBots NOTIFY changed)
  Q_PROPERTY(bool serverHasBots READ serverHasBots NOTIFY changed)
  Q_PROPERTY(ravok::design::DesignComposerModel* composer READ composerModel CONSTANT)
  Q_PROPERTY(bool composerBlocked READ composerBlocked NOTIFY changed)
  Q_PROPERTY(ravok::servers::ChannelMessageListModel* messages READ messages CONSTANT)
  // A tile's stored picture opens in the photo viewer through these.
  Q_PROPERTY(ravok::chats::MediaViewerRequests* viewers READ viewers CONSTANT)
  Q_PROPERTY(ravok::servers::ChannelMentionPickerState* mentionPicker READ mentionPicker CONSTANT)
  Q_PROPERTY(bool mentionPickerShown READ mentionPickerShown NOTIFY changed)
  Q_PROPERTY(ravok::bots::SlashMenuModel* slashMenu READ slashMenu CONSTANT)
  Q_PROPERTY(bool slashMenuShown READ slashMenuShown NOTIFY changed)
  // The command form while the composer holds a command draft; null otherwise.
  Q_PROPERTY(ravok::bots::CommandFormModel* commandForm READ commandForm NOTIFY commandFormChanged)
  // The form a view draws: the open one, else the last one, kept until the next opens, so that a
  // form's view never reads a model that went while it closes.
  Q_PROPERTY(ravok::bots::CommandFormModel* shownForm READ shownForm NOTIFY commandFormChanged)
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
  Q_PROPERTY(bool editingAttachment READ editingAttachment NOTIFY changed)
  // The reply bar: shown while the composer has a reply target and the state is ready.
  Q_PROPERTY(bool replying READ replying NOTIFY changed)
  Q_PROPERTY(QString replyAuthorId READ replyAuthorId NOTIFY changed)
  Q_PROPERTY(QString replyAuthor READ replyAuthor NOTIFY changed)
  Q_PROPERTY(bool replyByMe READ replyByMe NOTIFY changed)
  Q_PROPERTY(QString replyLine READ replyLine NOTIFY changed)
  // The height the view has; the command form takes at most 0.6 of it.
  Q_PROPERTY(qreal availableHeight READ availableHeight WRITE setAvailableHeight NOTIFY availableHeightChanged)
  // The view is shown: pastes reach only the channel on screen.
  Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)
  // The UI's language: the texts chosen here follow it (unsupported locales read English).
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)

 public:
  static constexpr double kPagingMargin = 200;
  static constexpr double kFormHeightShare = 0.6;

  ChannelViewModel(ChannelViewPorts ports, const l10n::AppLocalizations& texts, navigation::ChannelRouteArgs args,
                   bool wide, design::OverlayPresenter* presenter = nullptr, QObject* parent = nullptr);
  ~ChannelViewModel() override;

  // Set-up: the thread's rows when ready, the viewed channel, then the holder is told to open.
  void start();
  // Every state of the holder.
  void apply(const ChannelChatState& state);
  // The live route arguments changed (a permission, the name): the gates follow at once.
  void setArgs(navigation::ChannelRouteArgs args);

  const ChannelChatState& state() const { return ports_.state(); }
  const ChannelChatReady* readyState() const { return ports_.state().ready(); }
  const design::FaceServices* faces() const { return ports_.faces; }
  void dispatchEvent(ChannelChatEvent event);

  // The gates.
  bool maySend() const { return allows(network::Permission::sendMessages); }
  bool mayAttach() const { return allows(network::Permission::attachFiles); }
  bool mayReact() const { return allows(network::Permission::addReactions); }
  bool mayMentionEveryone() const { return allows(network::Permission::mentionEveryone); }
  bool attachOpen() const;

  bool loading() const { return state().isLoading(); }
  bool failed() const { return state().failure() != nullptr; }
  bool ready() const { return readyState() != nullptr; }
  QString failureLine() const;
  QStringList roomBots() const { return roomBotsOf(state()).value_or(QStringList()); }
  bool serverHasBots() const { return roomBotsOf(state()).has_value(); }
  design::DesignComposerModel* composerModel() const { return composerModel_.get(); }
  bool composerBlocked() const { return !maySend(); }
  ChannelMessageListModel* messages() const { return messages_.get(); }
  chats::MediaViewerRequests* viewers() const { return viewers_.get(); }
  ChannelMentionPickerState* mentionPicker() const { return picker_.get(); }
  bool mentionPickerShown() const { return ready() && picker_->shown(); }
  bots::SlashMenuModel* slashMenu() const { return slash_.get(); }
  bool slashMenuShown() const;
  bots::CommandFormModel* commandForm() const { return form_.get(); }
  bots::CommandFormModel* shownForm() const { return form_ ? form_.get() : lastForm_.get(); }
  bool editing() const { return session_->editing().has_value(); }
  bool editingAttachment() const;
  bool replying() const { return ready() && session_->replyTo().has_value(); }
  QString replyAuthorId() const;
  QString replyAuthor() const;
  bool replyByMe() const;
  QString replyLine() const;
  qreal availableHeight() const { return availableHeight_; }
  bool onScreen() const { return onScreen_; }
  void setOnScreen(bool shown) {
    if (shown == onScreen_) return;
    onScreen_ = shown;
    emit onScreenChanged();
  }
  void setLanguage(const QString& locale);
  void setAvailableHeight(qreal height);
  composer::ComposerSession& session() { return *session_; }
  bool jumping() const { return jumping_; }

  // A key of the composer field: the slash menu, then the mention picker; none when both ignore it.
  std::optional<bool> routeKey(int key, Qt::KeyboardModifiers modifiers, bool pressed);

  // The list's offset from its newest end, and the offset of its oldest end; nothing while the list
  // is not attached.
  Q_INVOKABLE void scrolled(double offset, double maxExtent);
  // The same as the list moves: taken in on the next pass of the event loop, the last report of a
  // pass alone. A page asked for while the list is still moving its viewport came in inside that
  // move, and that frame bound about three times the rows of any other.
  Q_INVOKABLE void scrolledWhileMoving(double offset, double maxExtent);
  // The reveal jump ended (also when it failed).
  Q_INVOKABLE void revealFinished();
  // "Try again" of the failure block.
  Q_INVOKABLE void tryAgain();
  Q_INVOKABLE void cancelReply();
  // The dismiss action of a private answer, by its list index.
  Q_INVOKABLE void dismissPrivateAnswer(int listIndex);
  // The dismiss action of an asker line.
  Q_INVOKABLE void dismissAskerLine(const QString& clientCmdId);
  // A tap on a failed row that can be retried (by its key, the client id of an own row).
  Q_INVOKABLE void retryRow(const QString& key);
  // A tap on a reply's quote: the quoted message is revealed.
  Q_INVOKABLE void revealQuoted(const QString& messageId);
  Q_INVOKABLE void endEdit();
  // The thread is attached to its scroll position (the list exists).
  Q_INVOKABLE void setAttached(bool attached) { attached_ = attached; }
  // The composer's attach action: a file from the platform, then the preview.
  void attachPhoto();
  // A file pasted from the clipboard: through the preview when files are open, else ignored.
  void pasted(media::PickedFile file);
  // A command chosen in the slash menu or by typing: opens its form.
  void pick(const CommandBot& bot, const BotCommand& command);
  void closeCommand();
  void sendCommand(const composer::CommandDraft& draft);
  // The view's jump to the newest end, when the loaded rows do not reach it.
  void toNewest();

  // A row's verbs in the shared order and its reaction choice.
  design::MessageActions actionsOf(const RowRef& row);
  // Actions the message list offers per row.
  bool offersReply(const ChannelChatRow& row) const;
  bool offersEdit(const ChannelChatRow& row) const;
  bool offersDelete(const ChannelChatRow& row) const;
  void startReply(const ChannelChatRow& row);
  void startEdit(const ChannelChatRow& row);
  void reveal(qint64 messageId);

 signals:
  void changed();
  void commandFormChanged();
  void availableHeightChanged();
  void onScreenChanged();
  // Scroll to the list's index (counted from the newest end) and light the message.
  void revealAt(int listIndex, const QString& messageId);
  // Jump the scroll offset to the newest end.
  void toNewestRequested();

 private:
  bool allows(network::Permission permission) const { return args_.permissions && args_.permissions->has(permission); }
  void onDraftChanged();
  void pushComposer();
  void pushPicker(const ChannelChatReady& ready);
  void openForm();
  void revealAfterFrame(MessageReveal reveal);
  QCoro::Task<void> pickAndPresent();
  QCoro::Task<void> presentAndSend(media::PickedFile file);
  std::optional<ChannelChatRow> rowOf(const composer::ChannelComposerRow& row) const;
  QCoro::Task<void> confirmDelete(qint64 messageId);
  void forwardRow(const ChannelChatRow& row);
  std::optional<ChannelChatRow> replyRow() const;

  ChannelViewPorts ports_;
  ChannelChatComposer adapter_;
  std::unique_ptr<composer::ComposerSession> session_;
  std::unique_ptr<design::DesignComposerModel> composerModel_;
  std::unique_ptr<ChannelMessageListModel> messages_;
  std::unique_ptr<chats::MediaViewerRequests> viewers_;
  std::unique_ptr<ChannelMentionPickerState> picker_;
  std::unique_ptr<bots::SlashMenuModel> slash_;
  std::unique_ptr<bots::CommandFormModel> form_;
  std::unique_ptr<bots::CommandFormModel> lastForm_;
  QString lastSeenText_;
  bool jumping_ = false;
  bool attached_ = false;
  std::optional<std::pair<double, double>> movedTo_;  // a report waiting for the next pass
  bool onScreen_ = false;
  qreal availableHeight_ = 600;
  quint64 lastSerial_ = 0;
  std::optional<ChannelRows> lastRows_;
  quint64 lastReveals_ = 0;
};

}  // namespace ravok::servers
