#pragma once
// What the home shell reads of the subsystems around it, each as a small interface holding just
// what the shell needs: the conversation list and the chat workspace, the server list, workspace
// and badges, the friend badge, the call and voice holders, the session's own identity, the
// surfaces the shell opens (start a chat, feedback, what's new) and the command index's reads.
// Their own rooms implement them and the composition hands them over in `ShellSources`; any of
// them may be missing, and the shell then reads nothing from it (counts 0, no strip, no tiles).
//
// Main thread. A source tells of every change through `changed()`; reads never fail.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/navigation/route_args.h"
#include "core/network/server_records.h"
#include "core/storage/community_cache.h"
#include "core/values/channel_badge.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::home {

// One row of the conversation list.
struct ConversationRow {
  QString id;
  QString type;  // "group", or a direct chat
  QString title;
  QString participantId;  // the other participant of a direct chat; may be empty
  int unread = 0;
  std::optional<int> memberCount;
  std::optional<QDateTime> lastActivity;
};

// The plain sum of every row's unread count.
int unreadTotal(const QList<ConversationRow>& rows);

class ConversationListSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool ready() const = 0;
  virtual QList<ConversationRow> rows() const = 0;
 signals:
  void changed();
};

// The chat workspace of a wide window: which conversation its pane shows.
class ChatWorkspaceSource {
 public:
  virtual ~ChatWorkspaceSource() = default;
  virtual void selectConversation(const QString& conversationId) = 0;
};

class FriendBadgeSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual int count() const = 0;  // incoming friend requests
 signals:
  void changed();
};

class ServerListSource : public QObject {
  Q_OBJECT
 public:
  enum class State { initial, loading, ready, failed };
  using QObject::QObject;
  virtual State state() const = 0;
  virtual QList<navigation::ServerRouteArgs> rows() const = 0;  // in the list's order
  virtual void requestLoad() = 0;
  virtual void requestRefresh() = 0;
 signals:
  void changed();
};

class ServerWorkspaceSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual std::optional<navigation::ServerRouteArgs> selected() const = 0;
  virtual void selectServer(const navigation::ServerRouteArgs& server) = 0;
  virtual void selectChannel(const navigation::ChannelRouteArgs& channel) = 0;
  virtual bool contextPaneOpen() const = 0;
  virtual void toggleContextPane() = 0;
  virtual void clearSelection() = 0;
  // A server's row actions; `afterLeaving` runs once the user confirmed leaving or deleting it.
  virtual QList<design::RowAction> serverActions(const navigation::ServerRouteArgs& server,
                                                 std::function<void()> afterLeaving) = 0;
  // "Join a server" and "Create a server".
  virtual QList<design::RowAction> joinOrCreateActions() = 0;
 signals:
  void changed();
};

class ServerBadgeSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // None for a server without an entry.
  virtual ChannelBadge badgeOf(const QString& serverId) const = 0;
  // The counts of the servers whose badge is a count; dots add nothing.
  virtual int mentionTotal() const = 0;
 signals:
  void changed();
};

// The one-to-one call holder.
class CallSource : public QObject {
  Q_OBJECT
 public:
  enum class State { idle, incomingRinging, outgoingRinging, connecting, active, ended };
  using QObject::QObject;
  virtual State state() const = 0;
  virtual QString peerName() const = 0;
  // Back to the call's page.
  virtual void returnToCall() = 0;
 signals:
  void changed();
};

// The voice channel holder.
class VoiceSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Connecting, in the channel, lost or closed: the voice bar is due.
  virtual bool barShows() const = 0;
  virtual bool inChannel() const = 0;
  virtual QString channelName() const = 0;
  // Shows the channel in the server workspace.
  virtual void reveal() = 0;
  // The rail's return mark and its view (loaded with it as "viewModel"); none: the rail draws a
  // plain destination. The mark signals `opened()` when the servers branch should show.
  virtual QObject* returnMark() const { return nullptr; }
  virtual QUrl returnMarkView() const { return {}; }
  // The voice bar of the compact frame's bottom and its view (loaded with it as "viewModel");
  // none: the shell draws a plain strip.
  virtual QObject* voiceBar() const { return nullptr; }
  virtual QUrl voiceBarView() const { return {}; }
 signals:
  void changed();
};

// The signed-in user as the session owner knows them.
class SessionIdentitySource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool authenticated() const = 0;
  virtual QString userId() const = 0;
  virtual QString username() const = 0;
 signals:
  void changed();
};

// The surfaces and services the shell starts.
class ShellSurfaces {
 public:
  virtual ~ShellSurfaces() = default;
  // The start-chat surface, empty.
  virtual void openStartChat() = 0;
  virtual void openFeedback() = 0;
  // Once the shell shows: the what's-new sheet when due, and the noise-suppression engine
  // (resolved only now, so that a lazily registered one is made after the shell).
  virtual void showWhatsNewAfterShell() = 0;
  virtual void resolveNoiseEngine() = 0;
};

// What the command index reads beyond the state holders: the database's cached channels and the
// service's member listing. Either may fail; the index then goes on without it.
class CommandIndexReads {
 public:
  virtual ~CommandIndexReads() = default;
  virtual QCoro::Task<std::vector<storage::CachedChannel>> cachedChannels(QString serverId) = 0;
  virtual QCoro::Task<QList<network::ServerMember>> listMembers(QString serverId) = 0;
};

struct ShellSources {
  ConversationListSource* conversations = nullptr;
  ChatWorkspaceSource* chats = nullptr;
  FriendBadgeSource* friends = nullptr;
  ServerListSource* serverList = nullptr;
  ServerWorkspaceSource* workspace = nullptr;
  ServerBadgeSource* badges = nullptr;
  CallSource* call = nullptr;
  VoiceSource* voice = nullptr;
  SessionIdentitySource* session = nullptr;
  ShellSurfaces* surfaces = nullptr;
  CommandIndexReads* indexReads = nullptr;
  // The call strip the compact frame docks above its tabs (a view taking `model` and `lowest`);
  // none: the shell's own stand-in.
  QUrl callStripView;
  QObject* callStripModel = nullptr;
};

}  // namespace ravok::home
