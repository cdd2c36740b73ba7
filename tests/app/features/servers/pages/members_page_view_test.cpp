// The members page over a real members holder and a scripted service: the rows of the list, the
// tabs, a selection with its bulk verbs (a kick of every selected member, then an empty
// selection), failures told once each, unbanning, and leaving the page when the caller left; and
// the pictures of the groups with a selection and of the ban list.

#include <gtest/gtest.h>

#include "app/features/servers/members_fakes.h"
#include "app/features/servers/servers_fakes.h"
#include "features/servers/pages/members_page_model.h"
#include "features/servers/views/member_verbs.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::servers::test {
namespace {

using network::Permission;
using network::Permissions;
using network::ServerRole;
using ravok::test::QmlHarness;
using ravok::test::waitUntil;

// Runs the real page model and bloc over fakes. The service, caches and presenter are declared
// before the page, so they outlive it when the fixture is torn down.
class MembersPageViewTest : public ::testing::Test {
 protected:
  MembersPageViewTest() {
    stage.translations.install(QStringLiteral("en"));
    // "me" and "sule" hold this role, which is shown apart. They form a group of their own, ahead
    // of members who come earlier in the service's list.
    network::Role mods = role("mods", 2);
    mods.color = 0x1ABC9C;
    mods.displaySeparately = true;
    mods.name = QStringLiteral("Moderators");
    service.roles = {mods, role("everyone", 0, true)};
    network::ServerMember bot = member("helper", ServerRole::member, {}, true);
    // A bot with this flag is what makes the list end with a legend row, "read-all-legend".
    bot.readAll = true;
    service.members = {member("owner", ServerRole::owner),
                       member("me", ServerRole::member, {"mods"}),
                       member("ada"),
                       member("grace"),
                       member("sule", ServerRole::member, {"mods"}),
                       bot};
    // The second ban has neither a display name nor a banner's name, and its banner's account is
    // deleted, so the two rows cover both forms of the line.
    service.bans = {network::ServerBan{"mallory", QStringLiteral("mallory"), QStringLiteral("Mallory"),
                                       QStringLiteral("owner"), false, false},
                    network::ServerBan{"eve", QStringLiteral("eve"), std::nullopt, std::nullopt, true, false}};
  }
  // The QML scene is bound to the page model, so it has to go first; the other way round its
  // bindings would be left with a destroyed model.
  ~MembersPageViewTest() override {
    harness.reset();
    page.reset();
  }

  // Builds and loads a page for a caller with these permissions, which go to both the bloc and the
  // page. Change the service's data before this call if the first load is to see it.
  ServerMembersPageModel& make(Permissions permissions) {
    auto bloc = std::make_unique<ServerMembersBloc>(
        ServerMembersServices{service, tokens, nullptr, roleCache, doorbells, nudge}, permissions,
        QStringLiteral("s1"));
    MembersPageParts parts{ServersEnv{stage.translations, overlays, [] { return true; }},
                           QStringLiteral("Atlas"),
                           permissions,
                           [this] { ++backs; },
                           [this] { ++lefts; },
                           [this] { ++botPrompts; },
                           {}};
    page = std::make_unique<ServerMembersPageModel>(std::move(bloc), std::move(parts));
    page->load();
    // The rows of a state are drawn after its turn.
    EXPECT_TRUE(waitUntil([this] { return page->status() == "ready" && page->list()->rowCount() > 0; }));
    return *page;
  }
  // Section headings are written in brackets, so they can't be mistaken for a member's key in the
  // same list.
  QStringList rowKeys() const {
    QStringList out;
    for (const MembersListModel::Row& r : page->list()->rows())
      out << (r.kind == "section" ? "[" + r.label + "]" : r.key);
    return out;
  }
  QStringList toasts() const { return overlays.calls.filter(QStringLiteral("toast")); }

  ravok::test::ViewStage stage;
  FakeMembersService service;
  MemberTokens tokens;
  FakeRoles roleCache;
  FakeDoorbells doorbells;
  sync::ServerPermissionsNudge nudge;
  ravok::test::FakeOverlayPresenter overlays;
  int backs = 0;
  int lefts = 0;
  int botPrompts = 0;
  std::unique_ptr<ServerMembersPageModel> page;
  std::unique_ptr<QmlHarness> harness;
};

TEST_F(MembersPageViewTest, RowsTabsSelectionAndTheBulkKick) {
  make(Permissions{Permission::kickMembers, Permission::banMembers});
  EXPECT_EQ(rowKeys(), (QStringList{"[Moderators]", "me", "sule", "[Members]", "owner", "ada", "grace", "[Bots — 1]",
                                    "helper", "read-all-legend"}));
  // Row 0 is the heading, so row 1 is "me". The name takes the role's colour, and 0x1ABC9C is
  // written as "#1abc9c".
  EXPECT_EQ(page->list()->rows()[1].name + page->list()->rows()[1].nameColor, "ME#1abc9c");
  EXPECT_EQ(page->subtitle(), "5 people · 1 bot · Atlas");
  EXPECT_EQ(page->tabs().size(), 3);
  // The ids follow the rows as drawn, not the service's order: "sule" comes last among the people
  // there but first here, because the moderators' group is on top.
  EXPECT_EQ(page->selectable(), (QStringList{"sule", "ada", "grace", "helper"})) << "never the caller or the owner";

  page->selection()->selectAll({"ada", "grace"});
  EXPECT_TRUE(page->bulkKick());
  EXPECT_TRUE(page->bulkBan());
  EXPECT_EQ(page->bulkTitle("bulk-kick", 2), "Kick 2 members?");
  service.calls.clear();
  page->runBulk("bulk-kick");
  EXPECT_EQ(page->selection()->count(), 0) << "a verb that ran clears the selection";
  // One re-read per kick, so two reads show that both members were handled.
  ASSERT_TRUE(waitUntil([this] { return service.count("members") == 2; }));
  EXPECT_TRUE(service.calls.contains("kick ada") && service.calls.contains("kick grace"));

  page->selectTab("bots");
  EXPECT_EQ(rowKeys(), (QStringList{"helper", "read-all-legend"})) << "the bots, plainly";
  // A tab change clears the selection; nothing is selectable off the members tab.
  page->selection()->selectAll({"sule"});
  page->selectTab("banned");
  EXPECT_EQ(page->selection()->count(), 0);
  EXPECT_TRUE(page->selectable().isEmpty());
  ASSERT_EQ(page->bans().size(), 2);
  // The second ban has no display name, so its username is already the title and the line starts
  // without a handle.
  EXPECT_EQ(page->bans()[1].toMap().value("line").toString(), "Banned by Deleted account");
  page->unban("mallory");
  ASSERT_TRUE(waitUntil([this] { return service.calls.contains("unban mallory"); }));
}

TEST_F(MembersPageViewTest, EachFailureIsToldOnceAndLeavingLeavesThePage) {
  make(Permissions{Permission::kickMembers});
  EXPECT_EQ(page->tabs().size(), 2) << "a bot on the server offers its tab; no banned tab without ban_members";
  // The fake refuses each write from here until this is set back to nullptr.
  service.writeError = refusal(404, "MEMBER_NOT_FOUND");
  // The same kick is sent twice on purpose. Both failures are identical, and each must still be
  // told, so a toast can't depend on the failure differing from the last one.
  page->bloc().add(ServerMemberKickRequested{"ada"});
  page->bloc().add(ServerMemberKickRequested{"ada"});
  ASSERT_TRUE(waitUntil([this] { return toasts().size() == 2; }));
  // The refresh brings a new state without a new failure. The toasts must stay at two, or an old
  // failure would be told again with each re-read.
  page->bloc().add(ServerMembersRefreshRequested{});
  settle();
  EXPECT_EQ(toasts(), (QStringList(2, "toast They're no longer a member of this server. failure")))
      << "a later state without a new failure tells nothing";
  // The leave is a write too, so the refusal has to be lifted before it can succeed and call the
  // page's callback.
  service.writeError = nullptr;
  page->bloc().add(ServerLeaveRequested{});
  ASSERT_TRUE(waitUntil([this] { return lefts == 1; }));
}

TEST_F(MembersPageViewTest, Shots) {
  make(Permissions{Permission::kickMembers, Permission::banMembers, Permission::manageServer});
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ServerMembersPage.qml"),
                          {{"viewModel", QVariant::fromValue(page.get())}}, QSize(720, 640)),
            nullptr);
  // Rows are drawn after the turn of their state, so the scene is left to settle before it is
  // probed or shot.
  settle();
  EXPECT_TRUE(ravok::test::shown(*harness, "bots-section-add"));
  stage.shoot(*harness, "servers-members-groups");
  page->selection()->selectAll({"ada", "sule"});
  settle();
  EXPECT_TRUE(ravok::test::shown(*harness, "bulk-toolbar"));
  stage.shoot(*harness, "servers-members-selection");
  page->selection()->clear();
  page->selectTab("banned");
  settle();
  EXPECT_TRUE(ravok::test::shown(*harness, "ban-mallory"));
  stage.shoot(*harness, "servers-members-bans");
  ravok::test::click(*harness, "unban-mallory");
  ASSERT_TRUE(waitUntil([this] { return service.calls.contains("unban mallory"); }));
}

TEST_F(MembersPageViewTest, TheRoleSheetAsksAndFollowsTheServer) {
  // The owner hands out any role but @everyone.
  service.members[1].role = ServerRole::owner;
  make(Permissions{Permission::manageRoles});
  // The sheet shares the page's bloc, so a refresh sent to the page reaches the sheet as well.
  RoleAssignmentModel sheet(page->bloc(), QStringLiteral("ada"), stage.translations);
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/RoleAssignmentSheet.qml"),
                          {{"viewModel", QVariant::fromValue(&sheet)}}, QSize(420, 200)),
            nullptr);
  settle();
  EXPECT_EQ(sheet.title(), "Roles — ADA");
  stage.shoot(*harness, "servers-member-roles");
  service.calls.clear();
  ravok::test::click(*harness, "assign-mods");
  ASSERT_TRUE(waitUntil([this] { return service.calls.contains("assign ada mods"); }));
  settle();
  // The fake has recorded the assignment, but its member list is unchanged. The box shows the
  // roles last read from the server and not the click, so it stays unchecked.
  EXPECT_FALSE(harness->find("assign-mods")->property("checked").toBool()) << "the server has not said so yet";
  // Index 2 is "ada". This plays the server's side of the change, and the refresh below is what
  // carries it to the sheet.
  service.members[2].roleIds = QStringList{"mods"};
  page->bloc().add(ServerMembersRefreshRequested{});
  EXPECT_TRUE(waitUntil([this] { return harness->find("assign-mods")->property("checked").toBool(); }));
  // The sheet is a local of this test and is destroyed before the fixture's own teardown, so the
  // scene bound to it must be dropped here.
  harness.reset();
}

}  // namespace
}  // namespace ravok::servers::test
