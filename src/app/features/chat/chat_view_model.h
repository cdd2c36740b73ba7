#pragma once
// The body of one direct or group conversation, shown by the compact chat page and by the wide
// chat workspace: it follows the thread's state holder, learns what the page needs from the local
// store once per start (own id, the conversation's facts, whether the conversation predates this
// device, whether the user moderates it, the senders' labels, fetched from the service for a group
// whose members are not stored), asks about senders it cannot name, shows each refusal of the
// thread once as a failure toast and a reveal of a missing message as a plain one, says when the
// jump to the newest message is offered, and brings files in: attach, paste and drop open the
// media preview with the composer's text as the first caption; a discarded preview puts the text
// back, a confirmed one sends one attachment per file in the preview's order, each read only then.
// The composer is a `ComposerSession` over this page's adapter (`ChatComposer`); a send asked for
// before the thread has loaded goes once it has, so that nothing typed is dropped.
//
// Main thread. Reads that fail leave what they would have filled as it was (a group then shows no
// sender labels); every await checks that the model still exists.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/broadcast.h"
#include "core/media/media_platform.h"
#include "core/storage/face_directory_store.h"
#include "features/chat/chat_bloc.h"
#include "features/chat/thread_model.h"
#include "l10n/app_localizations.h"
#include "shared/composer/composer_session.h"
#include "shared/conversations/conversation_facts.h"
#include "shared/design/composer/design_composer_model.h"
#include "shared/design/widgets/row_actions.h"
#include "shared/threads/media_preview.h"

namespace ravok::chats {

// What the page reads of the local store and the service.
class ChatPageReads {
 public:
  virtual ~ChatPageReads() = default;
  virtual QCoro::Task<std::optional<QString>> ownUserId() = 0;
  virtual QCoro::Task<std::optional<storage::Conversation>> conversation(QString conversationId) = 0;
  virtual QCoro::Task<bool> predatesDevice(QString conversationId) = 0;
  virtual QCoro::Task<bool> moderates(QString conversationId, QString userId) = 0;
  virtual QCoro::Task<QHash<QString, storage::FaceNames>> userNames(QStringList ids) = 0;
  // The members from the service, recorded in the face directory; throws on failure. None when the
  // service's conversation routes are not available.
  virtual std::optional<QCoro::Task<QStringList>> fetchMembers(QString conversationId) = 0;
};

// Whether the peer's account is deleted and whether the user blocked the peer; both change.
class PeerState {
 public:
  virtual ~PeerState() = default;
  virtual bool deleted(const QString& userId) const = 0;
  virtual bool blocked(const QString& userId) const = 0;
  [[nodiscard]] virtual Subscription changes(std::function<void()> listener) = 0;
};

class ChatToasts {
 public:
  virtual ~ChatToasts() = default;
  virtual void toast(const QString& line, bool failure) = 0;
};

struct ChatViewPorts {
  ChatPageReads& reads;
  PeerState& peers;
  MediaPreviewDoor& preview;
  ChatToasts& toasts;
  media::MediaPlatform& platform;
  const composer::MessageChangeRules& changeRules;
  // Events to the conversation's ChatBloc.
  std::function<void(ChatEvent)> dispatch;
  std::shared_ptr<composer::MessageOutbox> outbox;
  storage::DraftStore* drafts = nullptr;
};

class ChatViewModel;

// The chat's adapter of the composer session.
class ChatComposer final : public composer::ChatComposerPort {
 public:
  explicit ChatComposer(ChatViewModel& view) : view_(view) {}
  const composer::MessageChangeRules& changeRules() const override;
  bool cannotSend() const override;
  std::optional<QString> selfUserId() const override;
  bool moderates() const override;
  void sendMessage(QString text, std::optional<storage::Message> replyTo, composer::SendCompletion done) override;
  void editMessage(storage::Message message, QString text, composer::SendCompletion done) override;

 private:
  ChatViewModel& view_;
};

class ChatViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the chat page")
  Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(bool hydrated READ hydrated NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(bool isGroup READ isGroup NOTIFY changed)
  Q_PROPERTY(bool predatesDevice READ predatesDevice NOTIFY changed)
  Q_PROPERTY(bool peerDeleted READ peerDeleted NOTIFY changed)
  Q_PROPERTY(bool peerBlocked READ peerBlocked NOTIFY changed)
  Q_PROPERTY(bool showJump READ showJump NOTIFY showJumpChanged)
  Q_PROPERTY(bool composerEnabled READ composerEnabled NOTIFY changed)
  Q_PROPERTY(QString hint READ hint NOTIFY changed)
  Q_PROPERTY(QString shortHint READ shortHint NOTIFY changed)
  Q_PROPERTY(bool wide READ wide CONSTANT)
  Q_PROPERTY(ravok::design::DesignComposerModel* composer READ composerModel CONSTANT)
  // None until the composition hands one in.
  Q_PROPERTY(ravok::chats::ThreadModel* thread READ thread NOTIFY threadChanged)
  // The people screens' banner in the composer's place while the peer is blocked: its view and its
  // model; none (the plain line shows) until the composition hands one in.
  Q_PROPERTY(QUrl bannerView READ bannerView NOTIFY bannerChanged)
  Q_PROPERTY(QObject* banner READ banner NOTIFY bannerChanged)
  // The view is on screen (not in a hidden route or an inactive branch); the view sets it.
  Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)

 public:
  // Offsets from the newest end above this show the jump button.
  static constexpr double kJumpThreshold = 320;

  ChatViewModel(ChatViewPorts ports, const l10n::AppLocalizations& texts, QString conversationId,
                std::optional<conversations::ConversationFacts> facts, bool wide,
                design::OverlayPresenter* presenter = nullptr, QObject* parent = nullptr);
  ~ChatViewModel() override;

  // Starts following `bloc` (its current state first) and loads its messages, then hydrates.
  void attach(ChatBloc& bloc);
  // Follows states handed in by the caller (tests, or a holder other than a ChatBloc); hydrates.
  void start();
  // Every state of the thread.
  void apply(const ChatState& state);
  // Feeds a thread model with the messages and the people.
  void setThread(ThreadModel* thread);
  // The banner of a blocked peer; its model is owned by the caller (a child of this model, say).
  void setBlockedBanner(design::OverlayContent banner);
  QUrl bannerView() const { return banner_.url; }
  QObject* banner() const { return banner_.properties.value(QStringLiteral("viewModel")).value<QObject*>(); }
  // The UI's language changed: the texts chosen here (the composer's hints, its attach label and
  // hold line, later toasts) follow it. Unsupported locales read English.
  void setLanguage(const QString& locale);

  const QString& conversationId() const { return conversationId_; }
  bool ready() const { return messages_.has_value(); }
  bool hydrated() const { return hydrated_; }
  bool empty() const { return messages_ && messages_->empty(); }
  bool isGroup() const { return isGroup_; }
  bool predatesDevice() const { return predatesDevice_; }
  bool peerDeleted() const;
  bool peerBlocked() const;
  bool showJump() const { return showJump_; }
  bool composerEnabled() const;
  QString hint() const;
  QString shortHint() const;
  bool wide() const { return wide_; }
  const std::optional<QString>& ownId() const { return ownId_; }
  bool moderates() const { return moderates_; }
  const QHash<QString, QString>& senderLabels() const { return labels_; }
  const QSet<QString>& deletedSenders() const { return deletedSenders_; }
  bool labelsPending() const { return labelsPending_; }
  std::optional<QString> peerName() const { return peerName_; }
  composer::ComposerSession& session() { return *session_; }
  design::DesignComposerModel* composerModel() const { return composerModel_.get(); }
  ThreadModel* thread() const { return thread_; }
  bool onScreen() const { return onScreen_; }
  void setOnScreen(bool shown) {
    if (shown == onScreen_) return;
    onScreen_ = shown;
    emit onScreenChanged();
  }
  const composer::MessageChangeRules& changeRules() const { return ports_.changeRules; }

  // The label of a sender: its label, else the peer's name outside groups.
  std::optional<QString> nameOf(const QString& userId) const;

  // The list's distance from the newest end, on every scroll.
  Q_INVOKABLE void scrolled(double offsetFromNewest);
  Q_INVOKABLE void attachFile();
  Q_INVOKABLE void dropUrls(const QList<QUrl>& urls);
  // Pasted or dropped files: the preview, then the sends.
  void presentAndSend(QList<media::PickedFile> files);
  void dispatch(ChatEvent event) { ports_.dispatch(std::move(event)); }

 signals:
  void changed();
  void showJumpChanged();
  void threadChanged();
  void onScreenChanged();
  void bannerChanged();
  // A message the thread brought into its window, to scroll to and light (list index from the newest).
  void revealAt(int listIndex, const QString& messageId);

 private:
  QCoro::Task<void> hydrate();
  QCoro::Task<void> fetchSenderLabels();
  QCoro::Task<QHash<QString, QString>> cachedLabels(QStringList ids);
  QCoro::Task<void> askAboutUnlabelledSenders();
  QCoro::Task<void> presentAndSendTask(QList<media::PickedFile> files);
  QCoro::Task<void> pickAndSend();
  void pushPeople();
  void pushComposer();
  QString peerId() const;

  ChatViewPorts ports_;
  l10n::AppLocalizations texts_;
  QString conversationId_;
  bool givenFacts_ = false;
  bool wide_ = true;
  std::optional<QString> ownId_;
  bool isGroup_ = false;
  std::optional<QString> peerName_;
  std::optional<QString> composerName_;
  std::optional<QString> participantId_;
  bool moderates_ = false;
  bool predatesDevice_ = false;
  QHash<QString, QString> labels_;
  QSet<QString> deletedSenders_;
  QSet<QString> askedSenders_;
  bool labelsPending_ = false;
  bool hydrated_ = false;
  bool showJump_ = false;
  bool onScreen_ = false;
  int pending_ = 0;
  std::optional<std::vector<storage::Message>> messages_;
  // A send asked for before the thread's first state; carried out when it arrives.
  bool sendWhenReady_ = false;
  std::optional<sync::MessageSendFailure> lastFailure_;
  std::optional<std::vector<storage::Message>> lastMessages_;
  ChatComposer composer_;
  std::unique_ptr<composer::ComposerSession> session_;
  std::unique_ptr<design::DesignComposerModel> composerModel_;
  QPointer<ThreadModel> thread_;
  design::OverlayContent banner_;
  Subscription peerWatch_;
  Subscription pendingWatch_;
  QMetaObject::Connection blocConnection_;
};

}  // namespace ravok::chats
