#pragma once
// The thread screen of one secret channel (SecretChannelView): everything it shows comes from the
// channel's state holder, and everything the user does becomes one of its events or a call of the
// shared composer session, over the `SecretChannelComposer` adapter. It never talks to the service.
// Above the thread stand the failed-send notice and, for history from before this device, its
// notice line; under it the mention picker over the other readers and the composer. The header's
// reader line is here too ("n readers · End-to-end encrypted", counting the readers less one).
//
// A picked or pasted file goes through the pre-send preview with the composer's text as its
// caption: a confirmed preview sends the first file with that caption, a dismissed one puts the
// text and mention picks back. A new reveal scrolls to a found message after the next frame and
// lights it, or says that it is not on this device; a state that carries the same reveal again does
// nothing.
//
// Main thread. Work that resumes after an await (the file picker, the preview, the delete
// confirmation, the reveal after a frame) does nothing once the model has gone.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "core/media/media_platform.h"
#include "core/navigation/route_args.h"
#include "features/servers/bloc/secret_channel_bloc.h"
#include "features/servers/channel_chat/channel_mention_picker.h"
#include "features/servers/channel_chat/channel_view_basics.h"
#include "features/servers/secret_channels/secret_message_rows.h"
#include "l10n/app_localizations.h"
#include "shared/composer/composer_session.h"
#include "shared/composer/message_outbox.h"
#include "shared/design/composer/design_composer_model.h"
#include "shared/threads/media_preview.h"
#include "shared/threads/media_viewer_requests.h"

namespace ravok::design {
class FaceServices;
}

namespace ravok::servers {

class SecretChannelViewModel;

// What the view needs of its surroundings.
struct SecretChannelViewPorts {
  SecretChannelViewPorts(std::function<const SecretChannelState&()> s, std::function<void(SecretChannelEvent)> d,
                         chats::MediaPreviewDoor& p, media::MediaPlatform& m, const composer::MessageChangeRules& r,
                         std::function<void(const QString&)> t)
      : state(std::move(s)), dispatch(std::move(d)), preview(p), platform(m), rules(r), toast(std::move(t)) {}
  std::function<const SecretChannelState&()> state;
  std::function<void(SecretChannelEvent)> dispatch;
  chats::MediaPreviewDoor& preview;
  media::MediaPlatform& platform;
  const composer::MessageChangeRules& rules;
  std::function<void(const QString&)> toast;
  storage::DraftStore* drafts = nullptr;
  // The channel's outbox view: pending sends and hand-backs; none without a database.
  std::shared_ptr<composer::MessageOutbox> outbox;
  // Tells the notification listener that the channel is viewed; none without one.
  std::function<void(const QString& channelId)> markViewed;
  bool enterSends = true;
  const design::FaceServices* faces = nullptr;
  // "Copy text": the clipboard and its toast; none: not offered.
  std::function<void(const QString&)> copy;
  // The forward picker over a stored message; none: not offered.
  std::function<void(storage::Message)> forward;
  // The report of a stored message; none while reports are not offered.
  std::function<void(storage::Message)> report;
  // The bubbles' media; none: attachments show no bubble.
  std::optional<chats::TileServices> tiles;
};

// The secret channel's adapter of the composer session.
class SecretChannelComposer final : public composer::SecretChannelComposerPort {
 public:
  explicit SecretChannelComposer(SecretChannelViewModel& view) : view_(view) {}
  const composer::MessageChangeRules& changeRules() const override;
  std::optional<QString> selfUserId() const override;
  bool moderates() const override;
  void sendMessage(QString text, std::optional<storage::Message> replyTo, composer::SendCompletion done) override;
  void editMessage(storage::Message message, QString text, composer::SendCompletion done) override;
  // Stored text with mention tokens back into composer text and picks, over the state's names and
  // handles (no roles).
  composer::ComposerDraft draftOf(const QString& text) const override;

 private:
  SecretChannelViewModel& view_;
};

// The header's reader line: empty until the state is ready.
QString secretHeaderLine(const l10n::AppLocalizations& texts, const SecretChannelState& state);
// "<owner> owns this server and is always a reader here."; empty without an owner.
QString secretOwnerLine(const l10n::AppLocalizations& texts, const SecretChannelState& state);

class SecretChannelViewModel : public QObject, public ChannelViewBasics {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the secret channel's page or pane")
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(int skeletonRows READ skeletonRows CONSTANT)
  Q_PROPERTY(bool wide READ wide CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString headerLine READ headerLine NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool predatesDevice READ predatesDevice NOTIFY changed)
  Q_PROPERTY(QString ownerLine READ ownerLine NOTIFY changed)
  Q_PROPERTY(ravok::design::DesignComposerModel* composer READ composerModel CONSTANT)
  Q_PROPERTY(ravok::servers::SecretThreadModel* messages READ messages CONSTANT)
  Q_PROPERTY(ravok::chats::MediaViewerRequests* viewers READ viewers CONSTANT)
  Q_PROPERTY(ravok::servers::ChannelMentionPickerState* mentionPicker READ mentionPicker CONSTANT)
  Q_PROPERTY(bool mentionPickerShown READ mentionPickerShown NOTIFY changed)
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
  Q_PROPERTY(bool replying READ replying NOTIFY changed)
  Q_PROPERTY(QString replyAuthorId READ replyAuthorId NOTIFY changed)
  Q_PROPERTY(QString replyAuthor READ replyAuthor NOTIFY changed)
  Q_PROPERTY(bool replyByMe READ replyByMe NOTIFY changed)
  Q_PROPERTY(QString replyLine READ replyLine NOTIFY changed)
  // The view is shown: pastes reach only the channel on screen.
  Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)

 public:
  SecretChannelViewModel(SecretChannelViewPorts ports, const l10n::AppLocalizations& texts,
                         navigation::ChannelRouteArgs args, bool wide, design::OverlayPresenter* presenter = nullptr,
                         QObject* parent = nullptr);
  ~SecretChannelViewModel() override;

  // Set-up: the session's thread, the viewed channel, then the holder is told to open.
  void start();
  // Every state of the holder.
  void apply(const SecretChannelState& state);
  // The live route arguments (the name follows renames).
  void setArgs(navigation::ChannelRouteArgs args);

  const SecretChannelState& state() const { return ports_.state(); }
  const SecretChannelViewPorts& ports() const { return ports_; }
  void dispatchEvent(SecretChannelEvent event) { ports_.dispatch(std::move(event)); }
  mentions::MentionDirectory directory() const;

  bool loaded() const { return state().ready && state().threadLoaded; }
  QString title() const { return args_.channelName; }
  QString headerLine() const { return secretHeaderLine(texts_, state()); }
  QString errorLine() const;
  bool predatesDevice() const { return state().predatesDevice; }
  QString ownerLine() const { return secretOwnerLine(texts_, state()); }
  design::DesignComposerModel* composerModel() const { return composerModel_.get(); }
  SecretThreadModel* messages() const { return messages_.get(); }
  chats::MediaViewerRequests* viewers() const { return viewers_.get(); }
  ChannelMentionPickerState* mentionPicker() const { return picker_.get(); }
  bool mentionPickerShown() const { return state().ready && picker_->shown(); }
  bool editing() const { return session_->editing().has_value(); }
  bool replying() const { return replyMessage().has_value(); }
  QString replyAuthorId() const;
  QString replyAuthor() const;
  bool replyByMe() const;
  QString replyLine() const;
  bool onScreen() const { return onScreen_; }
  void setOnScreen(bool shown);
  void setLanguage(const QString& locale);
  composer::ComposerSession& session() { return *session_; }

  // A tap on a failed row's line (by its key, the message id).
  Q_INVOKABLE void retryRow(const QString& key);
  // A tap on a reply's quote.
  Q_INVOKABLE void revealQuoted(const QString& messageId);
  Q_INVOKABLE void cancelReply() { session_->cancelReply(); }
  Q_INVOKABLE void endEdit() { session_->endEdit(); }
  // The composer's attach action: a file from the platform, then the preview.
  void attachPhoto();
  // A file pasted from the clipboard, while the view is on screen.
  void pasted(media::PickedFile file);

  // A message's verbs in the shared order and its reaction choice.
  design::MessageActions actionsOf(const storage::Message& message);

 signals:
  void changed();
  void onScreenChanged();
  // Scroll to the list index and light the message.
  void revealAt(int listIndex, const QString& messageId);

 private:
  std::optional<storage::Message> replyMessage() const;
  void pushComposer();
  void revealAfterFrame(chats::MessageReveal reveal);
  QCoro::Task<void> pickAndPresent();
  QCoro::Task<void> presentAndSend(media::PickedFile file);
  QCoro::Task<void> confirmDelete(storage::Message message);

  SecretChannelViewPorts ports_;
  SecretChannelComposer adapter_;
  std::unique_ptr<composer::ComposerSession> session_;
  std::unique_ptr<design::DesignComposerModel> composerModel_;
  std::unique_ptr<SecretThreadModel> messages_;
  std::unique_ptr<chats::MediaViewerRequests> viewers_;
  std::unique_ptr<ChannelMentionPickerState> picker_;
  std::vector<storage::Message> lastMessages_;
  quint64 lastSerial_ = 0;
  bool onScreen_ = false;
};

}  // namespace ravok::servers
