// The workspace's choice: each operation from a chosen state, the two reconcile rules (a channel's
// listed permissions taken with its name included), and that an equal state is not published.

#include <gtest/gtest.h>
#include <QSignalSpy>

#include "features/servers/bloc/server_workspace_cubit.h"

namespace ravok::servers {
namespace {

using navigation::ChannelRouteArgs;
using navigation::ServerRouteArgs;
using network::Permission;
using network::Permissions;

// The two servers differ in id, name, role and permissions. kOther's permissions are nullopt,
// which means unknown and not an empty set.
const ServerRouteArgs kAtlas{"s1", "Atlas", network::ServerRole::member, Permissions{Permission::sendMessages}};
const ServerRouteArgs kOther{"s2", "Other", network::ServerRole::owner, std::nullopt};

// The defaults match kAtlas, so a case names only what it varies. Passing std::nullopt makes a
// channel whose permissions aren't known.
ChannelRouteArgs channel(const char* id, const char* name, const char* server = "s1",
                         std::optional<Permissions> permissions = Permissions{Permission::sendMessages}) {
  ChannelRouteArgs c;
  c.serverId = QString::fromLatin1(server);
  c.channelId = QString::fromLatin1(id);
  c.channelName = QString::fromLatin1(name);
  c.permissions = std::move(permissions);
  return c;
}

// Atlas chosen with #general, the pane open on #general's permissions, #rules to reveal.
ServerWorkspaceState busyState() {
  // Nearly each field is moved off its default, so an operation that forgets to reset one, or
  // resets one too many, fails the comparison of whole states. Only lostServer is left as it was.
  ServerWorkspaceState s;
  s.server = kAtlas;
  s.channel = channel("c1", "general");
  s.contextOpen = true;
  // The kind and the channel below belong together. Each operation that turns the pane to members
  // is expected to reset permissionsChannel as well.
  s.contextKind = ContextKind::permissions;
  s.permissionsChannel = channel("c1", "general");
  s.revealChannelId = QStringLiteral("c2");
  // Starts raised so that each case below also proves its operation lowers it.
  s.lostChannel = true;
  return s;
}

// Makes setState callable from a test, so a cubit can start from a prepared state without
// depending on the operations under test.
class Seeded : public ServerWorkspaceCubit {
 public:
  void seed(ServerWorkspaceState state) { setState(std::move(state)); }
};

TEST(ServerWorkspaceCubitTest, Operations) {
  // The function expected receives a copy of the starting state and changes only what the
  // operation should. Where it ignores that copy and builds a new state, everything it doesn't set
  // must have gone back to its default.
  struct Case {
    const char* name;
    std::function<void(Seeded&)> act;
    std::function<ServerWorkspaceState(ServerWorkspaceState)> expected;
  };
  // The same id with other permissions: the cubit must see the same server and still take the
  // newer record.
  ServerRouteArgs fresher = kAtlas;
  fresher.permissions = Permissions{Permission::manageChannels};
  const Case cases[] = {
      {"the same server: its fresher record, channel and pane kept", [&](Seeded& c) { c.selectServer(fresher); },
       [&](ServerWorkspaceState s) {
         // The reveal of c2 also survives, since nothing else of the starting state is touched.
         s.server = fresher;
         s.lostChannel = false;
         return s;
       }},
      {"another server: chosen afresh, the pane as open as it was, showing members",
       [](Seeded& c) { c.selectServer(kOther); },
       [](ServerWorkspaceState) {
         // Only the pane's openness carries over. The channel, the permissions shown and the
         // pending reveal belonged to the old server and must go.
         ServerWorkspaceState s;
         s.server = kOther;
         s.contextOpen = true;
         return s;
       }},
      {"a channel", [](Seeded& c) { c.selectChannel(channel("c9", "random")); },
       [](ServerWorkspaceState s) {
         // The pane goes on showing the permissions of c1 and the reveal stays at c2. Choosing a
         // channel moves neither.
         s.channel = channel("c9", "random");
         s.lostChannel = false;
         return s;
       }},
      {"no channel", [](Seeded& c) { c.clearChannel(); },
       [](ServerWorkspaceState s) {
         s.channel.reset();
         s.lostChannel = false;
         return s;
       }},
      {"no server", [](Seeded& c) { c.clearServer(); },
       [](ServerWorkspaceState) {
         // Leaving the server keeps the pane open too, so the user's choice about the pane
         // outlives the server.
         ServerWorkspaceState s;
         s.contextOpen = true;
         return s;
       }},
      {"a reveal on the same server keeps the channel", [](Seeded& c) { c.revealChannel(kAtlas, "c7"); },
       [](ServerWorkspaceState s) {
         // c7 takes the place of the pending c2, so there is one reveal at a time and not a queue.
         s.revealChannelId = QStringLiteral("c7");
         s.lostChannel = false;
         return s;
       }},
      {"a reveal on another server chooses it afresh", [](Seeded& c) { c.revealChannel(kOther, "c8"); },
       [](ServerWorkspaceState) {
         ServerWorkspaceState s;
         s.server = kOther;
         s.contextOpen = true;
         s.revealChannelId = QStringLiteral("c8");
         return s;
       }},
      {"the reveal shown", [](Seeded& c) { c.clearReveal(); },
       [](ServerWorkspaceState s) {
         s.revealChannelId.reset();
         s.lostChannel = false;
         return s;
       }},
      {"members", [](Seeded& c) { c.showMembers(); },
       [](ServerWorkspaceState s) {
         // The pane was open already, so only its content changes.
         s.contextKind = ContextKind::members;
         s.permissionsChannel.reset();
         s.lostChannel = false;
         return s;
       }},
      {"permissions of another channel", [](Seeded& c) { c.showPermissions(channel("c3", "news")); },
       [](ServerWorkspaceState s) {
         s.permissionsChannel = channel("c3", "news");
         s.lostChannel = false;
         return s;
       }},
      {"toggling a pane that shows permissions switches it to members", [](Seeded& c) { c.toggleContext(); },
       [](ServerWorkspaceState s) {
         // The pane stays open: the first toggle only leaves the permissions. It takes an open
         // pane on members for a toggle to close it.
         s.contextKind = ContextKind::members;
         s.permissionsChannel.reset();
         s.lostChannel = false;
         return s;
       }},
      {"toggling twice closes it",
       [](Seeded& c) {
         // Goes from permissions to members and then from members to closed.
         c.toggleContext();
         c.toggleContext();
       },
       [](ServerWorkspaceState s) {
         s.contextOpen = false;
         s.contextKind = ContextKind::members;
         s.permissionsChannel.reset();
         s.lostChannel = false;
         return s;
       }},
      {"closing the pane", [](Seeded& c) { c.closeContext(); },
       [](ServerWorkspaceState s) {
         // Closing also returns the kind to members, so the permissions of an old channel don't
         // come back when the pane is next opened.
         s.contextOpen = false;
         s.contextKind = ContextKind::members;
         s.permissionsChannel.reset();
         s.lostChannel = false;
         return s;
       }},
      {"the lost channel told", [](Seeded& c) { c.clearLostChannel(); },
       [](ServerWorkspaceState s) {
         s.lostChannel = false;
         return s;
       }},
  };
  // Each case gets its own cubit, so no case depends on the order of the table.
  for (const Case& c : cases) {
    Seeded cubit;
    cubit.seed(busyState());
    c.act(cubit);
    EXPECT_EQ(cubit.state(), c.expected(busyState())) << c.name;
  }
}

TEST(ServerWorkspaceCubitTest, AnEqualStateIsNotPublished) {
  ServerWorkspaceCubit cubit;
  // Attached before the first call, so it would catch a publish from any of the five clearing
  // calls below.
  QSignalSpy changed(&cubit, &StateHolderBase::stateChanged);
  cubit.clearReveal();
  cubit.closeContext();
  cubit.clearLostServer();
  cubit.clearLostChannel();
  cubit.clearServer();
  EXPECT_EQ(changed.count(), 0) << "nothing to clear: nothing published";
  cubit.selectServer(kAtlas);
  // The same record a second time produces an equal state, so the count stays at one.
  cubit.selectServer(kAtlas);
  EXPECT_EQ(changed.count(), 1);
  // States that compare equal must hash alike, or a hash container would treat them as different.
  EXPECT_EQ(qHash(cubit.state()), qHash(ServerWorkspaceState(cubit.state())));
}

// Follows one cubit through a series of lists. The cubit has to remember whether the chosen server
// has appeared in a list since it was chosen, because only then does its absence mean it was lost.
TEST(ServerWorkspaceCubitTest, ReconcilingServers) {
  ServerWorkspaceCubit cubit;
  cubit.reconcile({"s1"});
  EXPECT_FALSE(cubit.state().server) << "nothing chosen: nothing";
  cubit.selectServer(kAtlas);
  cubit.reconcile({"s0"});
  EXPECT_TRUE(cubit.state().server) << "just made or joined: stays until the list has held it";
  // From here on s1 counts as seen. The next list still holds it, so it stays chosen.
  cubit.reconcile({"s0", "s1"});
  cubit.reconcile({"s1"});
  EXPECT_TRUE(cubit.state().server);
  // Opens the pane, which starts closed, so the check below can show that losing the server leaves
  // it open.
  cubit.toggleContext();
  cubit.reconcile({"s0"});
  EXPECT_FALSE(cubit.state().server) << "listed once, gone now";
  EXPECT_TRUE(cubit.state().lostServer);
  EXPECT_TRUE(cubit.state().contextOpen);
  cubit.clearLostServer();
  EXPECT_FALSE(cubit.state().lostServer);
  // Choosing the server again starts the memory afresh. The list without s1 that follows is the
  // same one that dropped it a moment ago.
  cubit.selectServer(kAtlas);
  cubit.reconcile({"s0"});
  EXPECT_TRUE(cubit.state().server) << "chosen again: not seen since";
}

// The chosen channel and the permissions channel take their listed name and permissions; a
// channel of another server stays; one that went raises the lost flag only when it was dropped.
TEST(ServerWorkspaceCubitTest, ReconcilingChannels) {
  const Permissions readOnly{Permission::viewChannel};
  const Permissions writable{Permission::viewChannel, Permission::sendMessages};
  // listed holds the current channels by id, and dropped names those reported as gone. A chosen
  // channel absent from listed is always let go here, but lostChannel is raised only if dropped
  // names it.
  struct Case {
    const char* name;
    QHash<QString, ListedChannel> listed;
    QSet<QString> dropped;
    std::function<ServerWorkspaceState(ServerWorkspaceState)> expected;
  };
  // c1 is both the chosen channel and the one in the permissions pane, so a single listed entry
  // has to update two copies.
  const Case cases[] = {
      {"a rename changes only the name",
       {{"c1", {"lobby", Permissions{Permission::sendMessages}}}},
       {},
       [](ServerWorkspaceState s) {
         s.channel->channelName = QStringLiteral("lobby");
         s.permissionsChannel->channelName = QStringLiteral("lobby");
         return s;
       }},
      {"send_messages taken away closes the gates",
       {{"c1", {"general", readOnly}}},
       {},
       [&](ServerWorkspaceState s) {
         // The listed set replaces the old one and isn't merged with it: send_messages goes and
         // view_channel comes in.
         s.channel->permissions = readOnly;
         s.permissionsChannel->permissions = readOnly;
         return s;
       }},
      {"granted, they open",
       {{"c1", {"general", writable}}},
       {},
       [&](ServerWorkspaceState s) {
         s.channel->permissions = writable;
         s.permissionsChannel->permissions = writable;
         return s;
       }},
      {"unknown listed permissions keep the chosen ones",
       {{"c1", {"general", std::nullopt}}},
       {},
       [](ServerWorkspaceState s) { return s; }},
      {"dropped while shown: lost, the pane open on members",
       {{"c2", {"rules", std::nullopt}}},
       {"c1"},
       [](ServerWorkspaceState s) {
         // The permissions channel was c1 as well, so the pane loses its subject and falls back to
         // members while staying open.
         ServerWorkspaceState next;
         next.server = s.server;
         next.contextOpen = true;
         next.lostChannel = true;
         return next;
       }},
      {"missing from the first list (a stale link): gone silently",
       {},
       {},
       [](ServerWorkspaceState s) {
         ServerWorkspaceState next;
         next.server = s.server;
         next.contextOpen = true;
         return next;
       }},
  };
  for (const Case& c : cases) {
    Seeded cubit;
    ServerWorkspaceState start = busyState();
    // Lowered first, so a raised flag in the result can only come from reconcileChannels.
    start.lostChannel = false;
    start.revealChannelId.reset();
    cubit.seed(start);
    cubit.reconcileChannels("s1", c.listed, c.dropped);
    EXPECT_EQ(cubit.state(), c.expected(start)) << c.name;
  }

  // A permissions channel of the same server that went, beside a kept chosen channel: the pane
  // stays open on members. Lists of another server change nothing.
  Seeded cubit;
  ServerWorkspaceState start = busyState();
  start.lostChannel = false;
  // The two channels now differ, c1 chosen and c5 in the pane, so each can be seen to go or stay
  // by itself.
  start.permissionsChannel = channel("c5", "old");
  cubit.seed(start);
  QSignalSpy changed(&cubit, &StateHolderBase::stateChanged);
  // Both ids are named as dropped, but for s2. The server id has to be compared before the channel
  // ids count.
  cubit.reconcileChannels("s2", {}, {"c1", "c5"});
  EXPECT_EQ(changed.count(), 0) << "another server's list: an equal state";
  // c5 is in the dropped set and yet no loss is reported, because the flag speaks of the chosen
  // channel and not of the one in the pane.
  cubit.reconcileChannels("s1", {{"c1", {"general", Permissions{Permission::sendMessages}}}}, {"c5"});
  EXPECT_TRUE(cubit.state().contextOpen);
  EXPECT_EQ(cubit.state().contextKind, ContextKind::members);
  EXPECT_FALSE(cubit.state().permissionsChannel);
  EXPECT_TRUE(cubit.state().channel);
  EXPECT_FALSE(cubit.state().lostChannel);
}

// A field left out of the patch means keep. An optional field therefore needs a wrapper to tell
// "set it to nothing" from "leave it alone".
TEST(ServerWorkspaceCubitTest, CopyWithClearsOrKeeps) {
  const ServerWorkspaceState s = busyState();
  EXPECT_EQ(s.copyWith({}), s);
  // The new variable is already in scope inside its own initializer and hides the function of the
  // same name, so the call needs its servers:: qualifier.
  const ServerWorkspaceState cleared =
      s.copyWith({.channel = servers::cleared<ChannelRouteArgs>(), .lostServer = true});
  EXPECT_FALSE(cleared.channel);
  EXPECT_TRUE(cleared.lostServer);
  EXPECT_EQ(cleared.server, s.server);
  EXPECT_EQ(s.copyWith({.revealChannelId = replacedBy<QString>(QStringLiteral("c4"))}).revealChannelId, "c4");
}

}  // namespace
}  // namespace ravok::servers
