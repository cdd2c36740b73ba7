#pragma once
// What the members tests stand on: a scripted members service whose roster reads can be held and
// released in any order, the role cache, the socket's doorbells, the signed-in user, and members
// and roles as the service would send them.

#include <QJsonArray>
#include <QJsonObject>

#include "core/base/completer.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "support/task_helpers.h"

namespace ravok::servers::test {

// The id fills three fields, the display name in upper case: "u1" gives username "u1" and display
// name "U1", so an assertion can tell which of the two was used.
inline network::ServerMember member(const QString& id, network::ServerRole role = network::ServerRole::member,
                                    QStringList roleIds = {}, bool bot = false) {
  network::ServerMember m;
  m.userId = id;
  m.role = role;
  m.username = id;
  m.displayName = id.toUpper();
  m.roleIds = std::move(roleIds);
  m.isBot = bot;
  return m;
}

inline network::Role role(const QString& id, qint64 position, bool everyone = false) {
  network::Role r;
  r.id = id;
  r.name = id;
  r.position = position;
  r.isEveryone = everyone;
  return r;
}

class MemberTokens final : public storage::SignedInDevice {
 public:
  // The explicit temporary is a copy, so QCoro moves from that and the field keeps its value for
  // the next call. The other fakes copy their lists for the same reason.
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
  std::optional<QString> userId = QStringLiteral("me");
};

class FakeRoles final : public RoleCache {
 public:
  QCoro::Task<QList<network::Role>> read(QString) override { co_return QList<network::Role>(cached); }
  // Keeps the last list written and leaves `cached` alone, so a later read still returns what the
  // test put there.
  QCoro::Task<void> write(QString, QList<network::Role> roles) override {
    written = roles;
    co_return;
  }
  QList<network::Role> cached;
  // Empty until the first write, which keeps "nothing written" apart from "an empty list written".
  std::optional<QList<network::Role>> written;
};

class FakeDoorbells final : public ServerDoorbells {
 public:
  Subscription onMembersChanged(std::function<void(const QString&)> listener) override {
    return members.listen(std::move(listener));
  }
  Subscription onBotCommandsChanged(std::function<void(const QString&)> listener) override {
    return commands.listen(std::move(listener));
  }
  Broadcast<QString> members;
  Broadcast<QString> commands;
};

// Answers at once from its lists; with `holdLists` (`holdRoles`), each roster (roles) read waits
// until the test releases it. Every call is recorded ("members", "bans", "roles", "kick u1", ...).
class FakeMembersService final : public ServerMembersService {
 public:
  QCoro::Task<QList<network::ServerMember>> listMembers(QString) override {
    // Recorded before the hold and before the error, so a read that waits or fails is counted too.
    calls << QStringLiteral("members");
    if (holdLists) {
      Completer<QList<network::ServerMember>> held;
      // The test completes the copy in the list and the coroutine waits on the local one, which
      // relies on both sharing one completion. A held read returns what the test completes it with
      // and skips `members` and `membersError`.
      heldLists << held;
      co_return co_await held.wait();
    }
    // Thrown inside the coroutine, so the caller meets the error when it awaits the task, not at
    // the call itself.
    if (membersError) std::rethrow_exception(membersError);
    co_return QList<network::ServerMember>(members);
  }
  QCoro::Task<QList<network::ServerBan>> listBans(QString) override {
    calls << QStringLiteral("bans");
    if (bansError) std::rethrow_exception(bansError);
    co_return QList<network::ServerBan>(bans);
  }
  QCoro::Task<QList<network::Role>> listRoles(QString) override {
    calls << QStringLiteral("roles");
    if (holdRoles) {
      Completer<QList<network::Role>> held;
      heldRoles << held;
      co_return co_await held.wait();
    }
    if (rolesError) std::rethrow_exception(rolesError);
    co_return QList<network::Role>(roles);
  }
  // Not a coroutine itself: it hands back the task of write. The server id is dropped, so recorded
  // lines tell members apart but not servers.
  QCoro::Task<void> kickMember(QString, QString u) override { return write(QStringLiteral("kick ") + u); }
  QCoro::Task<void> banMember(QString, QString u) override { return write(QStringLiteral("ban ") + u); }
  QCoro::Task<void> unbanMember(QString, QString u) override { return write(QStringLiteral("unban ") + u); }
  QCoro::Task<void> voiceMuteMember(QString, QString u) override { return write(QStringLiteral("mute ") + u); }
  QCoro::Task<void> voiceUnmuteMember(QString, QString u) override { return write(QStringLiteral("unmute ") + u); }
  QCoro::Task<void> voiceDisconnectMember(QString, QString u) override {
    return write(QStringLiteral("disconnect ") + u);
  }
  QCoro::Task<void> voiceMoveMember(QString, QString u, QString c) override {
    return write(QStringLiteral("move %1 %2").arg(u, c));
  }
  QCoro::Task<void> assignRole(QString, QString u, QString r) override {
    return write(QStringLiteral("assign %1 %2").arg(u, r));
  }
  QCoro::Task<void> removeRole(QString, QString u, QString r) override {
    return write(QStringLiteral("remove %1 %2").arg(u, r));
  }
  QCoro::Task<void> setBotReadAll(QString, QString b, bool on) override {
    // The flag is formatted as a number: turning it on for "b1" records "read-all b1 1", turning
    // it off "read-all b1 0".
    return write(QStringLiteral("read-all %1 %2").arg(b).arg(on));
  }
  QCoro::Task<void> transferOwnership(QString, QString u) override { return write(QStringLiteral("transfer ") + u); }
  QCoro::Task<void> leaveServer(QString) override { return write(QStringLiteral("leave")); }
  // Takes no part in the scripted errors: it answers with the same permissions whatever
  // `writeError` holds.
  QCoro::Task<QJsonObject> botAddScreen(QString handle) override {
    calls << QStringLiteral("add-screen ") + handle;
    co_return QJsonObject{{"ask", QJsonObject{{"permissions", QJsonArray{"send_messages"}}, {"read_all", true}}}};
  }

  // The line is recorded before the error is thrown, so a test can see that a failing action was
  // attempted. The text is taken by value because a coroutine keeps its parameters in its own
  // frame.
  QCoro::Task<void> write(QString what) {
    calls << what;
    if (writeError) std::rethrow_exception(writeError);
    co_return;
  }
  // Matches whole lines: after "kick u1", count("kick u1") is 1 and count("kick") is 0.
  int count(const QString& call) const { return int(calls.count(call)); }

  QStringList calls;
  QList<network::ServerMember> members;
  QList<network::ServerBan> bans;
  QList<network::Role> roles;
  // An error stays set until the test clears it, so repeated calls fail alike.
  std::exception_ptr membersError, bansError, rolesError, writeError;
  // Checked when a read starts. Switching it off lets later reads answer at once, but those
  // already held still wait for their completer.
  bool holdLists = false;
  // In call order: index 0 is the earliest held read, and completing index 1 first plays out an
  // answer that overtakes an older one.
  QList<Completer<QList<network::ServerMember>>> heldLists;
  bool holdRoles = false;
  QList<Completer<QList<network::Role>>> heldRoles;
};

// A holder over the fakes, loaded with the service's lists, for the rules that read a state.
struct LoadedMembers {
  FakeMembersService service;
  MemberTokens tokens;
  FakeRoles roleCache;
  FakeDoorbells doorbells;
  sync::ServerPermissionsNudge nudge;
  // Declared last so that it is destroyed first, while the fakes it was given still exist.
  std::unique_ptr<ServerMembersBloc> bloc;

  // Loads `members` and `roles` with the caller `me`; false when the load did not settle.
  bool load(QList<network::ServerMember> members, QList<network::Role> roles = {},
            std::optional<network::Permissions> permissions = network::Permissions{});
};

}  // namespace ravok::servers::test

namespace ravok::servers::test {

// Roles go to the service, not to `roleCache.cached`; a test that needs cached roles sets them
// before calling. Calling again replaces the bloc, but the service's `calls` keep growing.
inline bool LoadedMembers::load(QList<network::ServerMember> members, QList<network::Role> roles,
                                std::optional<network::Permissions> permissions) {
  // Both lists must be in place before the event is added, since the service answers from whatever
  // they hold at that moment.
  service.members = std::move(members);
  service.roles = std::move(roles);
  bloc =
      std::make_unique<ServerMembersBloc>(ServerMembersServices{service, tokens, nullptr, roleCache, doorbells, nudge},
                                          std::move(permissions), QStringLiteral("s1"));
  bloc->add(ServerMembersLoadRequested{});
  return ravok::test::waitUntil([this] { return bloc->state().status == ServerMembersStatus::ready; });
}

}  // namespace ravok::servers::test
