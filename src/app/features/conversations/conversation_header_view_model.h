#pragma once
// The header above a direct or group thread (the compact chat page and the wide workspace): face,
// title, subtitle, the call buttons of a direct peer that is neither deleted nor blocked, "Group
// info", and the conversation menu. Also `placeCallFromConversation`, the one way a call starts
// from a conversation, with its refusals as failure toasts.
//
// Main thread. The peer's deleted and blocked marks are read again on `peerChanged` (the
// composition calls it on every change of the block list and the face directory); the peer's
// presence (dot and word) follows its changes by itself.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <optional>

#include "core/storage/tables.h"
#include "features/conversations/conversations_env.h"
#include "shared/conversations/call_refusal.h"
#include "shared/design/widgets/friend_state_words.h"

namespace ravok::conversations {

// What placing a call reads: the own id and the stored conversation row.
struct CallPlacing {
  CallBloc& calls;
  std::function<QCoro::Task<std::optional<QString>>()> ownUserId;
  std::function<QCoro::Task<std::optional<storage::Conversation>>(QString conversationId)> conversation;
  bool frameEncryption = true;  // always on the desktop
};

// Refuses with a failure toast (only while `context` lives) or places the call and opens
// "/calls/outgoing". The refusal, none when the call was placed.
QCoro::Task<CallRefusal> placeCallFromConversation(ConversationsEnv env, CallPlacing placing, QPointer<QObject> context,
                                                   QString conversationId, bool video = false);

struct HeaderInputs {
  QString conversationId;
  QString title;
  bool isGroup = false;
  QString participantId;
  std::optional<qint64> memberCount;
  bool dense = false;
  // The title in the UI's language, when it has words of its own ("Group (3)"); none: `title`.
  std::function<QString(const l10n::AppLocalizations&)> titleIn = {};
};

class ConversationHeaderViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The chat page and the workspace make the header's view model")
  Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  // The peer's presence dot (`Presence`); none for a group.
  Q_PROPERTY(int presence READ presence NOTIFY changed)
  Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
  Q_PROPERTY(QString participantId READ participantId CONSTANT)
  Q_PROPERTY(bool showCalls READ showCalls NOTIFY changed)
  Q_PROPERTY(bool infoOpen READ infoOpen WRITE setInfoOpen NOTIFY changed)
  Q_PROPERTY(bool dense READ dense CONSTANT)
  Q_PROPERTY(int headerHeight READ headerHeight NOTIFY changed)
  Q_PROPERTY(bool hasMenu READ hasMenu CONSTANT)

 public:
  // `onGroupInfo`: the workspace's toggle; none opens the group info page.
  ConversationHeaderViewModel(ConversationsEnv env, CallPlacing placing, HeaderInputs inputs,
                              std::function<void()> onGroupInfo = {}, QObject* parent = nullptr);

  QString conversationId() const { return inputs_.conversationId; }
  QString title() const { return inputs_.titleIn ? inputs_.titleIn(env_.texts()) : inputs_.title; }
  QString subtitle() const;
  int presence() const { return design::presenceDotOf(peerPresence()); }
  bool isGroup() const { return inputs_.isGroup; }
  QString participantId() const { return inputs_.participantId; }
  bool showCalls() const;
  bool infoOpen() const { return infoOpen_; }
  void setInfoOpen(bool open);
  bool dense() const { return inputs_.dense; }
  int headerHeight() const;
  bool hasMenu() const { return inputs_.isGroup || !inputs_.participantId.isEmpty(); }

  Q_INVOKABLE void call(bool video);
  Q_INVOKABLE void groupInfo();
  Q_INVOKABLE void openProfile();
  Q_INVOKABLE ravok::design::RowActionList* menuActions();
  Q_INVOKABLE QString callTooltip(bool video) const;

 public slots:
  void peerChanged() { emit changed(); }

 signals:
  void changed();

 private:
  std::optional<FriendPresenceState> peerPresence() const;

  ConversationsEnv env_;
  CallPlacing placing_;
  HeaderInputs inputs_;
  std::function<void()> onGroupInfo_;
  bool infoOpen_ = false;
  Subscription presenceWatch_;
};

}  // namespace ravok::conversations
