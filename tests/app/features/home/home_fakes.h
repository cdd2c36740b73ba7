/*
 * Lets tests drive the home shell and its command index without real storage, network or calls.
 * Overrides answer from public fields, and requests coming in are counted or appended to string
 * lists, which keep their order and repeats. Setting a field is silent, while the workspace's
 * selection changes and the call's setter emit changed() themselves. FakeShellSources owns one of
 * each fake and hands out pointers to them, so it must outlive whatever uses those. The free
 * functions at the end build rows for the fakes to return.
 */
#pragma once
// Stand-ins for what the home shell reads of the subsystems around it: each holds plain values
// that a test sets (then `changed()`), and records what the shell asked of it.

#include <QStringList>

#include "core/base/completer.h"
#include "features/home/shell_sources.h"

namespace ravok::home::test {

// The defaults describe a list that has loaded and is empty; clear isReady to get one that is
// still loading.
class FakeConversations final : public ConversationListSource {
 public:
  bool isReady = true;
  QList<ConversationRow> list;
  bool ready() const override { return isReady; }
  QList<ConversationRow> rows() const override { return list; }
};

class FakeChats final : public ChatWorkspaceSource {
 public:
  QStringList selected;
  void selectConversation(const QString& id) override { selected << id; }
};

class FakeFriends final : public FriendBadgeSource {
 public:
  int requests = 0;
  int count() const override { return requests; }
};

class FakeServerList final : public ServerListSource {
 public:
  State now = State::ready;
  QList<navigation::ServerRouteArgs> list;
  // Requests are only counted. A load does not move the state, so a test sets `now` itself to play
  // the steps of loading.
  int loads = 0, refreshes = 0;
  State state() const override { return now; }
  QList<navigation::ServerRouteArgs> rows() const override { return list; }
  void requestLoad() override { ++loads; }
  void requestRefresh() override { ++refreshes; }
};

class FakeWorkspace final : public ServerWorkspaceSource {
 public:
  std::optional<navigation::ServerRouteArgs> current;
  bool paneOpen = false;
  QStringList calls;  // "server <id>", "channel <id>", "toggle", "clear"
  // Kept from the latest serverActions call, so a test can run it without going through the
  // action. It is empty before that, and calling an empty std::function throws.
  std::function<void()> lastAfterLeaving;

  std::optional<navigation::ServerRouteArgs> selected() const override { return current; }
  void selectServer(const navigation::ServerRouteArgs& server) override {
    calls << "server " + server.serverId;
    // Set before the signal, because directly connected slots run inside the emit and may read
    // selected().
    current = server;
    emit changed();
  }
  void selectChannel(const navigation::ChannelRouteArgs& channel) override { calls << "channel " + channel.channelId; }
  bool contextPaneOpen() const override { return paneOpen; }
  void toggleContextPane() override {
    calls << "toggle";
    paneOpen = !paneOpen;
  }
  void clearSelection() override {
    calls << "clear";
    current.reset();
    emit changed();
  }
  QList<design::RowAction> serverActions(const navigation::ServerRouteArgs& server,
                                         std::function<void()> afterLeaving) override {
    lastAfterLeaving = afterLeaving;
    design::RowAction leave;
    leave.label = "Leave " + server.name;
    leave.key = "server-leave";
    leave.destructive = true;
    // Captures a copy, since the action outlives this call and its parameter. Running it only
    // invokes the callback; the selection stays as it was.
    leave.onSelected = [afterLeaving] { afterLeaving(); };
    return {leave};
  }
  QList<design::RowAction> joinOrCreateActions() override {
    // These two carry only a label and a key; no handler is set, so tests can check what is
    // offered but not run it.
    design::RowAction join;
    join.label = "Join a server";
    join.key = "server-join";
    design::RowAction create;
    create.label = "Create a server";
    create.key = "server-create";
    return {join, create};
  }
};

class FakeBadges final : public ServerBadgeSource {
 public:
  QHash<QString, ChannelBadge> badges;
  // An id without an entry gives a default-made badge.
  ChannelBadge badgeOf(const QString& id) const override { return badges.value(id); }
  // Adds up only badges of the count kind: counts of 3 and 2 beside a badge of another kind give
  // 5.
  int mentionTotal() const override {
    int total = 0;
    for (const ChannelBadge& badge : badges)
      if (badge.kind == ChannelBadge::Kind::count) total += badge.count;
    return total;
  }
};

class FakeCall final : public CallSource {
 public:
  State now = State::idle;
  QString peer = "Grace";
  int returns = 0;
  State state() const override { return now; }
  QString peerName() const override { return peer; }
  void returnToCall() override { ++returns; }
  void set(State state) {
    // Assigned first, so a slot that reads state() during the signal sees the new value.
    now = state;
    emit changed();
  }
};

class FakeVoice final : public VoiceSource {
 public:
  // Independent of `in`, so a test can combine them freely, such as being in a channel while the
  // bar is hidden.
  bool bar = false;
  bool in = false;
  QString channel = "Lobby";
  int reveals = 0;
  bool barShows() const override { return bar; }
  bool inChannel() const override { return in; }
  QString channelName() const override { return channel; }
  void reveal() override { ++reveals; }
  // Not owned here: a test that sets it must keep the object alive.
  QObject* barModel = nullptr;
  QUrl barUrl;
  QObject* voiceBar() const override { return barModel; }
  QUrl voiceBarView() const override { return barUrl; }
};

class FakeSession final : public SessionIdentitySource {
 public:
  bool signedIn = true;
  QString id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  QString name = "ada";
  bool authenticated() const override { return signedIn; }
  QString userId() const override { return id; }
  QString username() const override { return name; }
};

class FakeSurfaces final : public ShellSurfaces {
 public:
  // One list for all four calls, so a test can also check their order across surfaces.
  QStringList calls;
  void openStartChat() override { calls << "start chat"; }
  void openFeedback() override { calls << "feedback"; }
  void showWhatsNewAfterShell() override { calls << "whats new"; }
  void resolveNoiseEngine() override { calls << "noise engine"; }
};

// Channel and member reads; a read fails when its server is listed in `failing`, and member
// listings wait for `members` to complete when `holdMembers` is set.
class FakeIndexReads final : public CommandIndexReads {
 public:
  QHash<QString, std::vector<storage::CachedChannel>> channels;
  QHash<QString, QList<network::ServerMember>> roster;
  QStringList failing;
  QStringList asked;  // "channels <id>", "members <id>"
  bool holdMembers = false;
  // Held listings go on once a test completes this.
  Completer<void> release;

  QCoro::Task<std::vector<storage::CachedChannel>> cachedChannels(QString serverId) override {
    // Recorded before the failure check, so a failing read still counts as asked. The exception is
    // kept in the task and reaches whoever awaits it. A server without an entry gives an empty
    // result, not a failure.
    asked << "channels " + serverId;
    if (failing.contains(serverId)) throw std::runtime_error("no such table");
    co_return channels.value(serverId);
  }
  QCoro::Task<QList<network::ServerMember>> listMembers(QString serverId) override {
    asked << "members " + serverId;
    // Waits after recording, so a test can see the request while it is pending. `failing` is read
    // only after the wait, so a failure may still be chosen while the listing is held.
    if (holdMembers) co_await release.wait();
    if (failing.contains(serverId)) throw std::runtime_error("network down");
    co_return roster.value(serverId);
  }
};

// Every source of the shell, faked.
struct FakeShellSources {
  FakeConversations conversations;
  FakeChats chats;
  FakeFriends friends;
  FakeServerList serverList;
  FakeWorkspace workspace;
  FakeBadges badges;
  FakeCall call;
  FakeVoice voice;
  FakeSession session;
  FakeSurfaces surfaces;
  FakeIndexReads reads;

  // The pointers lead to this object's own members, so it must stay in place while they are in
  // use. The last two fields are left empty.
  ShellSources all() {
    return {&conversations, &chats,   &friends,  &serverList, &workspace, &badges, &call,
            &voice,         &session, &surfaces, &reads,      {},         nullptr};
  }
};

// Everything but id and name keeps its default; a test that needs a role sets it on the result.
inline navigation::ServerRouteArgs server(const QString& id, const QString& name) {
  navigation::ServerRouteArgs args;
  args.serverId = id;
  args.name = name;
  return args;
}

inline ConversationRow direct(const QString& id, const QString& title, const QString& participant, int unread = 0,
                              std::optional<QDateTime> last = std::nullopt) {
  // The values go in by position, and the first four are all text, so swapping two of them would
  // still compile. The member count stays unset, as it applies to groups.
  return ConversationRow{id, "direct", title, participant, unread, std::nullopt, last};
}

// members is optional so that an unknown count differs from 0 in the row; the index test expects
// "0 members" for it.
inline ConversationRow groupRow(const QString& id, const QString& title, std::optional<int> members, int unread = 0,
                                std::optional<QDateTime> last = std::nullopt) {
  return ConversationRow{id, "group", title, {}, unread, members, last};
}

}  // namespace ravok::home::test
