// The exceptions state holder: who may give and change which exception, as one table over the
// caller's standing; a write that the service refuses, which keeps the rows and reads nothing
// again; a save that reads back as stored; and the nudges that reload.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "features/servers/bloc/channel_overrides_bloc.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {
namespace {

using network::ChannelOverride;
using network::OverrideTarget;
using network::Permission;
using network::Permissions;
using network::Role;
using network::ServerMember;
using test::HttpRequest;
using test::HttpResponse;
using test::waitUntil;

// The id doubles as the name, so a label that differs from the id can't have been copied from the
// role's name.
Role role(const QString& id, int position, bool everyone = false) {
  Role r;
  r.id = id;
  r.name = id;
  r.position = position;
  r.isEveryone = everyone;
  return r;
}

// Role ids link to the roster by string alone, and a member without any stands at position 0.
// Ownership is a separate field, not a role.
ServerMember member(const QString& id, QStringList roles, bool owner = false) {
  ServerMember m;
  m.userId = id;
  m.username = id;
  m.roleIds = std::move(roles);
  m.role = owner ? network::ServerRole::owner : network::ServerRole::member;
  return m;
}

// Keeps the row order but drops the kind, so a role and a member that share an id look alike here;
// checks that care look at the row's kind as well.
QStringList ids(const QList<OverrideTargetRow>& rows) {
  QStringList out;
  for (const OverrideTargetRow& row : rows) out << row.targetId;
  return out;
}

// Roles high (3), mid (2), low (1) and @everyone; boss owns the server, hi holds high, mid holds mid.
ChannelOverridesState ladder(Rank rank) {
  ChannelOverridesState s;
  s.status = ChannelOverridesStatus::ready;
  s.roles = {role("high", 3), role("mid", 2), role("low", 1), role("everyone", 0, true)};
  s.members = {member("boss", {}, true), member("hi", {"high"}), member("mid", {"mid"}), member("plain", {})};
  // Only the caller's rank varies between cases; roster and exceptions stay the same, so a
  // differing result comes from the rank alone.
  s.rank = rank;
  // Exceptions on mid and on member mid; one for a deleted role and one for a member who left.
  s.overrides = {ChannelOverride{OverrideTarget::role, "mid", {Permission::sendMessages}, {}},
                 ChannelOverride{OverrideTarget::member, "mid", {}, {Permission::viewChannel}},
                 ChannelOverride{OverrideTarget::role, "gone", {}, {}},
                 ChannelOverride{OverrideTarget::member, "left", {}, {}},
                 ChannelOverride{OverrideTarget::role, "everyone", {}, {Permission::viewChannel}}};
  return s;
}

TEST(ChannelOverridesRulesTest, TargetsAddableAndMayEditFollowTheCallersStanding) {
  struct Case {
    const char* who;
    Rank rank;
    QStringList addable;
    bool editsMidRole;
    bool editsMidMember;
    bool editsEveryone;
  };
  // Reach is strict: a caller at 2 gets low (1) and plain (0) but not mid (2). At 3, high and hi
  // are still level with the caller, and mid already has exceptions as role and as member, so the
  // addable list stays the same while editing mid becomes possible.
  const QList<Case> cases{
      // Nobody in particular: position 0 reaches nothing, not even @everyone at 0.
      {"no role", Rank::empty(), {}, false, false, false},
      {"as high as mid", Rank{2, false}, {"low", "plain"}, false, false, true},
      {"above mid", Rank{3, false}, {"low", "plain"}, true, true, true},
      // The owner reaches everyone, themself included.
      {"owner", Rank::owner(), {"high", "low", "boss", "hi", "plain"}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    const ChannelOverridesState s = ladder(c.rank);
    const QList<OverrideTargetRow> targets = s.targets();
    // Five exceptions go in and three rows come out. The everyone role is stored last yet listed
    // first, then the role mid, then the member mid. This has to be an ASSERT because the checks
    // below index into the list by that order.
    ASSERT_EQ(ids(targets), (QStringList{"everyone", "mid", "mid"})) << "@everyone first; gone targets have no row";
    EXPECT_EQ(targets[0].label, "Everyone");
    EXPECT_EQ(targets[2].kind, OverrideTarget::member);
    EXPECT_EQ(ids(s.addable()), c.addable);
    // A target offered for adding carries a blank exception of its own kind, with neither allow
    // nor deny filled in.
    for (const OverrideTargetRow& row : s.addable()) {
      EXPECT_TRUE(row.override_.allow.isEmpty() && row.override_.deny.isEmpty());
      EXPECT_EQ(row.override_.targetKind, row.kind);
    }
    EXPECT_EQ(s.mayEdit(targets[1]), c.editsMidRole);
    EXPECT_EQ(s.mayEdit(targets[2]), c.editsMidMember);
    EXPECT_EQ(s.mayEdit(targets[0]), c.editsEveryone);
  }
  // The owner as a target is never anyone else's to change; a member who left is nobody's.
  const ChannelOverridesState high = ladder(Rank{3, false});
  // boss holds no roles, so position alone (0 against 3) would let this through; the owner flag
  // has to be what stops it.
  EXPECT_FALSE(high.mayEdit(OverrideTargetRow{OverrideTarget::member, "boss", "boss", {}, {}}));
  // Even the owner's rank gives no right over a member who isn't in the roster, whereas a vanished
  // role remains editable, as the next check shows.
  EXPECT_FALSE(ladder(Rank::owner()).mayEdit(OverrideTargetRow{OverrideTarget::member, "left", "left", {}, {}}));
  // A role that no longer exists counts as position 0.
  EXPECT_TRUE(high.mayEdit(OverrideTargetRow{OverrideTarget::role, "gone", "gone", {}, {}}));
}

// Looked up once and kept for the whole run, so the returned reference stays valid for every
// caller.
const l10n::AppLocalizations& english() {
  static const auto texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  return texts;
}

// Both answers are ready at once, so the coroutines finish without waiting. The user id is public
// so that a test can change who is signed in before it makes another state holder.
class FakeSession final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
  std::optional<QString> userId = QStringLiteral("me");
};

// A service that keeps the channel's exceptions and refuses writes while `refuse` is set.
class ChannelOverridesBlocTest : public ::testing::Test {
 protected:
  // The service must be running before the API client is built on it. The handler reads the
  // fixture's fields on each request, so a test can change them midway and the next request sees
  // it.
  void SetUp() override {
    ASSERT_TRUE(service.start(clock));
    api = std::make_unique<network::ServerApi>(*service.api);
    service.responder.setHandler([this](const HttpRequest& r) {
      const QString key = QString::fromLatin1(r.method) + u' ' + r.path;
      if (key == "GET /v1/channels/c1/overrides") {
        QJsonArray list;
        // The map iterates in key order, so "member/b" is sent before "role/ev" whatever the order
        // of writing. A list with the role first therefore owes its order to the state holder.
        for (auto it = stored.begin(); it != stored.end(); ++it) list.append(it.value());
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"overrides", list}}));
      }
      if (key == "GET /v1/servers/s1/roles") {
        const QJsonArray roles{QJsonObject{{"id", "mods"}, {"name", "Mods"}, {"position", 1}},
                               QJsonObject{{"id", "ev"}, {"name", "everyone"}, {"position", 0}, {"is_everyone", true}}};
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"roles", roles}}));
      }
      if (key == "GET /v1/servers/s1/members") {
        const QJsonArray members{QJsonObject{{"user_id", "me"}, {"role", "owner"}},
                                 QJsonObject{{"user_id", "b"}, {"role", "member"}}};
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"members", members}}));
      }
      // Stands after the three reads and before the writes: while refusing, lists are still served
      // and what is stored stays untouched.
      if (refuse) {
        return HttpResponse::json(
            403, QJsonDocument(QJsonObject{{"message", "no"}, {"code", "LADDER_REFUSED"}, {"details", QJsonObject{}}}));
      }
      const QStringList parts = r.path.split(u'/');  // "", v1, channels, c1, overrides, kind, id
      if (r.method == "PUT" && parts.size() == 7) {
        // Kind and id are taken from the path and added to the body, so the stored object is
        // complete when it is listed. A second PUT to the same target replaces the first.
        QJsonObject o = r.json().object();
        o.insert("target_kind", parts[5]);
        o.insert("target_id", parts[6]);
        stored.insert(parts[5] + u'/' + parts[6], o);
        return HttpResponse::json(200, QJsonDocument(QJsonObject{}));
      }
      if (r.method == "DELETE" && parts.size() == 7) {
        stored.remove(parts[5] + u'/' + parts[6]);
        return HttpResponse::json(200, QJsonDocument(QJsonObject{}));
      }
      return HttpResponse::json(404, QJsonDocument(QJsonObject{{"message", "?"}, {"code", "NOT_FOUND"}}));
    });
  }
  // The route's role is plain member on purpose: an owner's standing in a test can then only have
  // come from the roster.
  std::unique_ptr<ChannelOverridesBloc> make() {
    return std::make_unique<ChannelOverridesBloc>(*api, session, QStringLiteral("c1"), nudge,
                                                  network::ServerRole::member, QStringLiteral("s1"));
  }
  // A failed ASSERT in here ends only this helper, not the test that called it.
  void load(ChannelOverridesBloc& bloc) {
    bloc.add(ChannelOverridesLoadRequested{});
    ASSERT_TRUE(waitUntil([&] { return bloc.state().status == ChannelOverridesStatus::ready; }));
  }
  int reads() const { return service.responder.requestsTo("/v1/channels/c1/overrides").size(); }

  // Order matters: the API client is built on the service, so it is declared later and destroyed
  // first.
  test::FakeClock clock;
  test::LoopbackService service;
  std::unique_ptr<network::ServerApi> api;
  FakeSession session;
  sync::ServerPermissionsNudge nudge;
  // Keyed by kind and id, such as "role/ev", which keeps a role and a member with the same id
  // apart.
  QMap<QString, QJsonObject> stored;
  bool refuse = false;
};

TEST_F(ChannelOverridesBlocTest, ASavedExceptionReadsBackAsStoredAndARefusedWriteKeepsTheRows) {
  auto bloc = make();
  EXPECT_TRUE(service.responder.requests().isEmpty()) << "nothing is read before the screen asks";
  load(*bloc);
  EXPECT_TRUE(bloc->state().rank.isOwner) << "the roster's role wins over the route's";
  // Two roles and two members: nothing is stored yet, and an owner may pick even themself.
  ASSERT_EQ(bloc->state().addable().size(), 4);

  // An exception with nothing set is an ordinary write, and so is a denial.
  const ChannelOverride nothing{OverrideTarget::member, "b", {}, {}};
  const ChannelOverride denied = ChannelOverride{OverrideTarget::role, "ev", {}, {}}.withSetting(
      Permission::viewChannel, network::OverrideSetting::deny);
  bloc->add(ChannelOverrideSetRequested{nothing});
  bloc->add(ChannelOverrideSetRequested{denied});
  // The two writes are queued back to back. Waiting for both rows as well as for saving to end
  // keeps the wait from stopping after the first write.
  ASSERT_TRUE(waitUntil([&] { return !bloc->state().saving && bloc->state().overrides.size() == 2; }));
  const QList<OverrideTargetRow> targets = bloc->state().targets();
  ASSERT_EQ(ids(targets), (QStringList{"ev", "b"}));
  EXPECT_EQ(targets[0].override_, denied);
  EXPECT_EQ(targets[1].override_, nothing);
  EXPECT_FALSE(bloc->state().actionError);

  // Refused: one new line, the rows as they were, nothing read again.
  QStringList lines;
  // Adds a line for every state that carries an error, so a count of one also shows that the
  // refusal was announced in a single state.
  QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [&] {
    if (bloc->state().actionError) lines << bloc->state().actionError(english());
  });
  refuse = true;
  const int before = reads();
  bloc->add(ChannelOverrideRemoveRequested{OverrideTarget::member, "b"});
  ASSERT_TRUE(waitUntil([&] { return !lines.isEmpty() && !bloc->state().saving; }));
  EXPECT_EQ(lines.size(), 1);
  EXPECT_EQ(reads(), before);
  EXPECT_EQ(ids(bloc->state().targets()), (QStringList{"ev", "b"}));

  refuse = false;
  // The same removal again, now accepted: the count falls from two to one, leaving the denial on
  // ev.
  bloc->add(ChannelOverrideRemoveRequested{OverrideTarget::member, "b"});
  ASSERT_TRUE(waitUntil([&] { return bloc->state().overrides.size() == 1 && !bloc->state().saving; }));
  EXPECT_FALSE(bloc->state().actionError) << "the next write starts clean";
  bloc->close();
}

TEST_F(ChannelOverridesBlocTest, NudgesOfThisServerOrOfAllReloadWithoutPlaceholders) {
  auto bloc = make();
  load(*bloc);
  QList<ChannelOverridesStatus> seen;
  // Records the status at every change, so a loading state during a reload would show up as an
  // extra entry.
  QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [&] { seen << bloc->state().status; });
  nudge.apply(QJsonObject{{"server_id", "s2"}});
  nudge.apply(QJsonObject{{"server_id", "s1"}});
  // Waits for the first reload to finish before the next nudge, so that each reload leaves its own
  // entry.
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  nudge.reconnected();
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
  // One read from load(), one from the s1 nudge and one from the reconnect make three; a reaction
  // to s2 would have made four.
  EXPECT_EQ(reads(), 3) << "the other server's nudge read nothing";
  EXPECT_EQ(seen, (QList<ChannelOverridesStatus>{ChannelOverridesStatus::ready, ChannelOverridesStatus::ready}));

  // Missing from the roster, the caller's route role decides.
  session.userId = QStringLiteral("stranger");
  auto absent = make();
  load(*absent);
  // The stranger has no roster entry, and the route says plain member, which gives the empty rank
  // rather than the owner's.
  EXPECT_EQ(absent->state().rank, Rank::empty());
  absent->close();
  bloc->close();
}

}  // namespace
}  // namespace ravok::servers
