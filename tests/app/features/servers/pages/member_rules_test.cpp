// What the member list shows of a members state (tabs, sections, who may be selected, the bulk
// verbs, the subtitle, the ban lines) and the verbs of a member's card: by own or other card,
// owner, bot, permissions and rank, voice, the transfer's typed name and the role sheet's rows.

#include <gtest/gtest.h>

#include "app/features/servers/members_fakes.h"
#include "app/features/servers/servers_fakes.h"
#include "features/servers/pages/member_rules.h"
#include "features/servers/pages/members_page_model.h"
#include "features/servers/views/member_verbs.h"
#include "support/fake_overlay_presenter.h"

namespace ravok::servers {
namespace {

using network::Permission;
using network::Permissions;
using network::ServerBan;
using network::ServerMember;
using network::ServerRole;
using test::english;
using test::member;
using test::role;
using test::turkish;

// Labels are collected in the order the actions come, so comparing the result with a list pins the
// order of the verbs as well as which ones are there.
QStringList labelsOf(const QList<design::RowAction>& actions) {
  QStringList out;
  for (const design::RowAction& a : actions) out << a.label;
  return out;
}

// Builds a ready state by hand, without a bloc, for the rules that are plain functions of a state.
// The caller's id is fixed to "me", so a test that puts a member "me" in the list has put the
// caller there.
ServerMembersState stateOf(QList<ServerMember> members, QList<network::Role> roles = {}) {
  ServerMembersState s;
  s.status = ServerMembersStatus::ready;
  s.members = std::move(members);
  s.roles = std::move(roles);
  s.selfUserId = QStringLiteral("me");
  return s;
}

// Each case flattens its sections to strings, so one list comparison checks labels, members and
// the order of both. A group "mods" holding "you" becomes "mods:you".
TEST(MemberListRulesTest, TabsSectionsAndTheirLabels) {
  const ServerMember bot = member("bot", ServerRole::member, {}, true);
  struct Case {
    const char* name;
    QList<ServerMember> members;
    QList<network::Role> roles;
    std::optional<Permissions> permissions;
    QStringList sections;  // label or "-" for none, then ":" and the ids
    // Counts every tab offered, the members tab included: 1 is the members tab alone, and the last
    // case reaches 3 with the bots and the banned tabs.
    int tabs;
  };
  network::Role mods = role("mods", 2);
  // Only mods is set apart. The second case can then give a member a role, helpers, and still
  // expect the single section without a label.
  mods.displaySeparately = true;
  network::Role helpers = role("helpers", 1);
  const Case cases[] = {
      {"no roles: one unlabelled section", {member("me"), member("you")}, {}, Permissions{}, {"-:me,you"}, 1},
      {"roles, none shown apart: unlabelled",
       {member("me", ServerRole::member, {"helpers"}), member("you")},
       {helpers},
       Permissions{},
       {"-:me,you"},
       1},
      {"a group shown apart and the rest labelled Members",
       {member("me"), member("you", ServerRole::member, {"mods"})},
       {mods, helpers},
       Permissions{},
       {"mods:you", "Members:me"},
       1},
      {"manage_server without bots: an empty bots section and the bots tab",
       {member("me")},
       {},
       Permissions{Permission::manageServer},
       {"-:me", "Bots — 0:"},
       2},
      {"a bot: its section and tab; ban_members: the banned tab",
       {member("me"), bot},
       {},
       Permissions{Permission::banMembers},
       {"-:me", "Bots — 1:bot"},
       3},
  };
  for (const Case& c : cases) {
    const ServerMembersState s = stateOf(c.members, c.roles);
    QStringList sections;
    for (const MembersSection& section : memberSections(english(), s, c.permissions)) {
      QStringList ids;
      for (const ServerMember& m : section.members) ids << m.userId;
      // A section without a label is written as "-", and one without members ends at its colon.
      // "Bots — 0:" is therefore a section that is present but empty, which differs from no
      // section at all.
      sections << section.label.value_or("-") + ":" + ids.join(',');
    }
    EXPECT_EQ(sections, c.sections) << c.name;
    EXPECT_EQ(offeredTabs(c.permissions, s).size(), c.tabs) << c.name;
  }
  // With no members and no manage_server there is not even an empty section, and this is what lets
  // the page tell that it has nothing to list.
  EXPECT_TRUE(memberSections(english(), stateOf({}), Permissions{}).isEmpty()) << "no members: the empty panel";
}

TEST(MemberListRulesTest, SelectableIdsAndBulkVerbsFollowTheLadder) {
  // "me" may kick and ban; "owner" is never selectable; "banonly" may be banned, not kicked, by a
  // caller holding ban_members only.
  const QList<ServerMember> members{member("me"), member("owner", ServerRole::owner), member("a"), member("b"),
                                    member("bot", ServerRole::member, {}, true)};
  const ServerMembersState s = stateOf(members);
  // "me" and "owner" drop out although the permission is held, while the bot counts as an ordinary
  // target for a kick. The ids keep the order of the state.
  EXPECT_EQ(selectableMemberIds(Permissions{Permission::kickMembers}, s), (QStringList{"a", "b", "bot"}));
  EXPECT_EQ(selectableMemberIds(Permissions{Permission::manageServer}, s), (QStringList{"bot"}))
      << "manage_server removes bots only";
  EXPECT_TRUE(selectableMemberIds(Permissions{}, s).isEmpty());
  // A friend's row carries the presence dot and the word after the handle; the caller's own and a
  // bot's never do.
  const PresenceLookup presence = [](const QString& id) -> std::optional<FriendPresenceState> {
    // The lookup answers "away" for the bot and the caller too. Their rows must still come out
    // without a dot, which shows that the rows decide this and not a missing answer; "owner" and
    // "b" cover the missing answer.
    return id == QLatin1String("bot") || id == QLatin1String("me") || id == QLatin1String("a")
               ? std::optional<FriendPresenceState>(FriendPresenceState::away)
               : std::nullopt;
  };
  QStringList lines;
  for (const MembersListModel::Row& r : memberListRows(english(), s, Permissions{}, nullptr, presence)) {
    // Section headings are rows of the same list, so they are skipped here to leave one line per
    // member.
    if (r.kind == "member") lines << QStringLiteral("%1 %2 %3").arg(r.key, r.handle).arg(r.presence);
  }
  // The last number is the row's presence value: 0 where no dot is drawn, 2 for away. Only "a"
  // gets both the word after the handle and a value other than 0.
  EXPECT_EQ(lines, (QStringList{"me @me 0", "owner @owner 0", "a @a · Away 2", "b @b 0", "bot @bot 0"}));
  // The list's rows give the same ids in the same pass.
  for (const Permissions& p : {Permissions{Permission::kickMembers}, Permissions{Permission::manageServer}}) {
    // The call above passes nullptr for this list; here it is filled while the rows are built. If
    // the two ways of finding the ids drifted apart, a select-all could take members whose rows
    // can't be selected.
    QStringList drawn;
    memberListRows(english(), s, p, &drawn);
    EXPECT_EQ(drawn, selectableMemberIds(p, s));
  }

  // The bulk verbs send events when they run, so from here on a bloc loaded with the same members
  // stands in for the state built by hand.
  test::LoadedMembers loaded;
  ASSERT_TRUE(loaded.load(members));
  int cleared = 0;
  // The state is read from the bloc at each call, and the clearing callback only counts, so the
  // test can tell when a verb asks for the selection to be dropped.
  const auto verbsFor = [&](const Permissions& p, const QStringList& ids) {
    return bulkMemberVerbs(
        english(), loaded.bloc.get(), [&] { ++cleared; }, p, ids, "Atlas", loaded.bloc->state());
  };
  QStringList labels;
  for (const MemberBulkVerb& v : verbsFor(Permissions{Permission::banMembers}, {"a", "b"})) labels << v.label;
  EXPECT_EQ(labels, (QStringList{"Ban"})) << "ban but not kick: Ban only";
  // The bot is named first on purpose: the order of the ids given here differs from the order of
  // the state, and the check on the calls further down relies on that.
  const QList<MemberBulkVerb> both =
      verbsFor(Permissions{Permission::kickMembers, Permission::banMembers, Permission::manageServer}, {"bot", "a"});
  // The checks below index into the list, so a wrong size must stop the test here.
  ASSERT_EQ(both.size(), 2);
  EXPECT_EQ(both[0].key, "bulk-kick") << "a bot among people is kicked under the same label";
  EXPECT_EQ(both[0].title, "Kick 2 members?");
  EXPECT_EQ(both[0].message, "They will be removed from Atlas.");
  EXPECT_EQ(both[1].title, "Ban 2 members?");
  EXPECT_EQ(both[1].message, "They will be removed from Atlas and can't rejoin.");
  labels.clear();
  for (const MemberBulkVerb& v : verbsFor(Permissions{Permission::manageServer, Permission::banMembers}, {"bot", "a"}))
    labels << v.label;
  // manage_server covers the bot but not "a", so the kick falls away for the whole selection
  // instead of running for a part of it. ban_members covers both, so Ban stays.
  EXPECT_EQ(labels, (QStringList{"Ban"})) << "Kick only when every one may be kicked";
  EXPECT_TRUE(verbsFor(Permissions{Permission::kickMembers}, {}).isEmpty());

  // Loading has already read the members. Without this reset those reads would be counted with the
  // ones that follow the kicks.
  loaded.service.calls.clear();
  // The count is checked right after the run with no wait: the selection is cleared within the
  // call itself, before the service has answered.
  both[0].run();
  EXPECT_EQ(cleared, 1);
  // Each kick is followed by a re-read of the members, so two reads mean that both kicks have gone
  // through.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return loaded.service.calls.count("members") == 2; }));
  // Only the first call is pinned. "a" stands before "bot" in the state, so it is kicked first
  // although the ids were given as bot, a. The second kick is looked for anywhere, since a re-read
  // may come between the two.
  EXPECT_EQ(loaded.service.calls.mid(0, 1), (QStringList{"kick a"})) << "one kick per member, in state order";
  EXPECT_TRUE(loaded.service.calls.contains("kick bot"));
  EXPECT_EQ(turkish().count("serverMemberBulkKickTitle", 1), "1 üye atılsın mı?");
}

TEST(MemberListRulesTest, SubtitleAndBanLinesInBothLanguages) {
  ServerMembersState s = stateOf({member("me")});
  EXPECT_EQ(membersSubtitle(english(), s, "Atlas"), "1 person · Atlas");
  // Four members, one of them a bot, read as "3 people · 1 bot": bots are left out of the people.
  // The state above, with one person and no bot, has no bot part at all.
  s.members = {member("me"), member("a"), member("b"), member("bot", ServerRole::member, {}, true)};
  EXPECT_EQ(membersSubtitle(english(), s, "Atlas"), "3 people · 1 bot · Atlas");
  EXPECT_EQ(membersSubtitle(turkish(), s, "Atlas"), "3 kişi · 1 bot · Atlas");
  // The members are still in the state, yet no count is shown: the numbers appear only once the
  // status is ready.
  s.status = ServerMembersStatus::loading;
  EXPECT_EQ(membersSubtitle(english(), s, "Atlas"), "Atlas");

  ServerBan ban{"u1", QStringLiteral("mallory"), QStringLiteral("Mal"), QStringLiteral("alice"), false, false};
  EXPECT_EQ(banTitle(ban), "Mal");
  EXPECT_EQ(banLine(english(), ban), "@mallory · Banned by alice");
  EXPECT_EQ(banLine(turkish(), ban), "@mallory · alice tarafından yasaklandı");
  ban.bannedByDeleted = true;
  EXPECT_EQ(banLine(english(), ban), "@mallory · Banned by Deleted account") << "a deleted banner wins over the name";
  ban.bannedByDeleted = false;
  // With no display name the title falls back to the username, so the line drops the handle to
  // avoid saying it twice. With no banner's name and no deleted account, the text speaks of an
  // admin.
  ban.bannedByUsername.reset();
  ban.displayName.reset();
  EXPECT_EQ(banLine(english(), ban), "Banned by an admin") << "no handle when it is the name";
  EXPECT_EQ(banLine(turkish(), ban), "Bir yönetici tarafından yasaklandı");
  EXPECT_EQ(roleLabel(turkish(), ServerRole::owner), "Sahip");
}

// Puts the two halves of a card's verbs together as one list and logs the dialogs that would open,
// so the tests compare plain strings.
class MemberVerbsTest : public ::testing::Test {
 protected:
  // The voice verbs are worked out first and handed to memberActions, which places them among the
  // others. Load the bloc before calling this: the target carries only role ids, and their
  // positions come from the loaded roles.
  QStringList verbs(ServerRole caller, bool isSelf, const ServerMember& target, const Permissions& permissions,
                    std::optional<TargetVoiceChannel> inVoice = std::nullopt, bool muted = false) {
    const QList<design::RowAction> voice =
        voiceModeration(english(), loaded.bloc.get(), inVoice, isSelf, muted, target, permissions, doors);
    return labelsOf(memberActions(english(), loaded.bloc.get(), caller, isSelf, target, permissions, voice, doors));
  }

  test::LoadedMembers loaded;
  QStringList opened;
  // Each door writes one line with the ids it was given, so a test sees which dialog was asked for
  // and for whom without any dialog being built.
  MemberVerbDoors doors{
      [this](const ServerMember& m) { opened << "roles " + m.userId; },
      [this](const ServerMember& m) { opened << "transfer " + m.userId; },
      [this](const ServerMember& m, const TargetVoiceChannel& c) { opened << "move " + m.userId + " from " + c.id; }};
};

TEST_F(MemberVerbsTest, VerbsByCardPermissionsAndRank) {
  // The caller holds "mods" (3); "low" holds 1, "high" 5.
  const QList<network::Role> roles{role("high", 5), role("mods", 3), role("low", 1), role("everyone", 0, true)};
  const ServerMember owner = member("owner", ServerRole::owner);
  const ServerMember low = member("low", ServerRole::member, {"low"});
  const ServerMember high = member("high", ServerRole::member, {"high"});
  const ServerMember bot = member("bot", ServerRole::member, {}, true);
  ASSERT_TRUE(loaded.load({member("me", ServerRole::member, {"mods"}), owner, low, high, bot}, roles));
  // manage_server is left out here, so the kicks in these cases rest on kick_members alone. The
  // cases for manage_server pass it by itself.
  const Permissions all{Permission::manageRoles, Permission::kickMembers, Permission::banMembers,
                        Permission::muteMembers, Permission::moveMembers};
  const TargetVoiceChannel lounge{"v1", "Lounge"};
  struct Case {
    const char* name;
    ServerRole caller;
    bool isSelf;
    ServerMember target;
    Permissions permissions;
    // The voice channel the target is in, or nothing when out of voice. It decides, with rank and
    // permissions, whether voice verbs appear.
    std::optional<TargetVoiceChannel> inVoice;
    QStringList labels;
  };
  // Rank limits the voice verbs but not the rest: against "high" (5) the caller at 3 loses mute,
  // move and disconnect, yet keeps Roles…, Kick and Ban. The owner's card and one's own are
  // settled before permissions count, so even a caller with all of them sees no moderation there.
  const Case cases[] = {
      {"own card, member", ServerRole::member, true, member("me"), all, lounge, {"Leave server"}},
      {"own card, owner", ServerRole::owner, true, owner, all, std::nullopt, {}},
      {"the owner's card", ServerRole::member, false, owner, all, std::nullopt, {}},
      {"a lower member, everything",
       ServerRole::member,
       false,
       low,
       all,
       lounge,
       {"Roles…", "Server mute", "Move to…", "Disconnect", "Kick", "Ban"}},
      {"a higher member: no voice verbs", ServerRole::member, false, high, all, lounge, {"Roles…", "Kick", "Ban"}},
      {"out of voice: no voice verbs", ServerRole::member, false, low, all, std::nullopt, {"Roles…", "Kick", "Ban"}},
      {"kick without ban",
       ServerRole::member,
       false,
       low,
       Permissions{Permission::kickMembers},
       std::nullopt,
       {"Kick"}},
      {"manage_server: bots only",
       ServerRole::member,
       false,
       bot,
       Permissions{Permission::manageServer},
       std::nullopt,
       {"Remove from server"}},
      {"manage_server: nothing on people",
       ServerRole::member,
       false,
       low,
       Permissions{Permission::manageServer},
       std::nullopt,
       {}},
      {"the owner transfers to people, never to bots",
       ServerRole::owner,
       false,
       low,
       Permissions{},
       std::nullopt,
       {"Transfer ownership…"}},
      {"no transfer to a bot", ServerRole::owner, false, bot, Permissions{}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verbs(c.caller, c.isSelf, c.target, c.permissions, c.inVoice), c.labels) << c.name;
  }
  // Index 1 is the mute entry, as "Roles…" comes first with these permissions. A target already
  // muted turns the label round, and the entry keeps its place.
  EXPECT_EQ(verbs(ServerRole::member, false, low, all, lounge, true).at(1), "Server unmute");

  // Without a voice channel directory, "Move to…" goes; disconnecting stays.
  doors.showMoveToChannel = nullptr;
  // The doors are changed only after the table has run, because its cases expect the move entry.
  // move_members alone gives no mute, so the disconnect is all that remains.
  EXPECT_EQ(verbs(ServerRole::member, false, low, Permissions{Permission::moveMembers}, lounge),
            (QStringList{"Disconnect"}));
}

// The caller holds no role while the target's stands at 9, so by rank alone there would be no
// voice verbs. Being the owner is what lifts that limit.
TEST_F(MemberVerbsTest, AnOwnerModeratesEveryoneElseInVoiceAndVerbsSendTheirEvents) {
  ASSERT_TRUE(
      loaded.load({member("me", ServerRole::owner), member("high", ServerRole::member, {"high"})}, {role("high", 9)}));
  const ServerMember high = member("high", ServerRole::member, {"high"});
  const Permissions move{Permission::moveMembers, Permission::muteMembers, Permission::kickMembers};
  const QList<design::RowAction> voice = voiceModeration(
      english(), loaded.bloc.get(), TargetVoiceChannel{"v1", "Lounge"}, false, false, high, move, doors);
  const QList<design::RowAction> actions =
      memberActions(english(), loaded.bloc.get(), ServerRole::owner, false, high, move, voice, doors);
  // Transfer comes from the caller being the owner, the rest from the permissions passed in. As
  // ban_members and manage_roles are absent, Ban and Roles… are missing even for an owner.
  ASSERT_EQ(labelsOf(actions), (QStringList{"Transfer ownership…", "Server mute", "Move to…", "Disconnect", "Kick"}));
  EXPECT_EQ(actions[1].key, "user-card-server-mute");
  EXPECT_EQ(actions[2].key, "user-card-move-to");
  EXPECT_EQ(actions[3].key, "user-card-voice-disconnect");
  loaded.service.calls.clear();
  // Runs all five verbs in a row: transfer and move only open their doors, while mute, disconnect
  // and kick each send an event. That is why three reads of the members are awaited below and not
  // five.
  for (const design::RowAction& a : actions) a.onSelected();
  EXPECT_EQ(opened, (QStringList{"transfer high", "move high from v1"}));
  ASSERT_TRUE(ravok::test::waitUntil([&] { return loaded.service.calls.count("members") == 3; }));
  for (const char* call : {"mute high", "disconnect high", "kick high"}) {
    EXPECT_TRUE(loaded.service.calls.contains(call)) << call;
  }
}

TEST_F(MemberVerbsTest, TheTransferAsksForTheServersNameExactly) {
  ASSERT_TRUE(loaded.load({member("me", ServerRole::owner), member("you")}));
  const design::ConfirmSpec shape = transferConfirm(english(), member("you"), "Atlas");
  // The name to type is the server's, not the new owner's, and it is passed on unchanged.
  EXPECT_EQ(shape.typedName, "Atlas");
  EXPECT_TRUE(shape.destructive);
  EXPECT_EQ(shape.title, "Transfer ownership");
  EXPECT_EQ(shape.confirmLabel, "Transfer");
  EXPECT_EQ(shape.message, "Make YOU the owner? You become an ordinary member, immediately and without asking them.");
  EXPECT_EQ(transferConfirm(turkish(), member("you"), "Atlas").message,
            "YOU sahip yapılsın mı? Sen hemen, ona sorulmadan sıradan bir üye olursun.");

  l10n::Translations translations;
  ravok::test::FakeOverlayPresenter overlays;
  const ServersEnv env{translations, overlays, {}};
  loaded.service.calls.clear();
  // No answer is set on the presenter yet, which stands for a dismissed dialog. Awaiting the whole
  // task matters: the empty call list means something only once the dialog has been answered.
  ravok::test::await(confirmTransfer(env, loaded.bloc.get(), member("you"), "Atlas"));
  EXPECT_TRUE(loaded.service.calls.isEmpty()) << "a dismissal sends nothing";
  overlays.confirmAnswer = true;
  ravok::test::await(confirmTransfer(env, loaded.bloc.get(), member("you"), "Atlas"));
  ASSERT_TRUE(ravok::test::waitUntil([&] { return loaded.service.calls.contains("transfer you"); }));
}

TEST_F(MemberVerbsTest, TheRoleSheetOffersWhatTheCallerMayHandOutAndFollowsTheMember) {
  network::Role mods = role("mods", 3);
  mods.color = 0x5865F2;
  // The caller stands at 5 through "boss", and "you" holds one role below that (3) and one above
  // (9), so both sides of the limit are present.
  ASSERT_TRUE(
      loaded.load({member("me", ServerRole::member, {"boss"}), member("you", ServerRole::member, {"mods", "top"})},
                  {role("top", 9), role("boss", 5), mods, role("everyone", 0, true)}));
  RoleAssignmentView view = roleAssignmentView(english(), loaded.bloc->state(), "you");
  EXPECT_EQ(view.title, "Roles — YOU");
  // Of the four roles one is left: "top" (9) is above the caller, "boss" (5) is level with the
  // caller's own position, and the default role is not handed out. Only "mods" (3) is below 5.
  ASSERT_EQ(view.rows.size(), 1) << "a held role above the caller is not offered, so it cannot be removed here";
  EXPECT_EQ(view.rows[0], (RoleAssignmentRow{"mods", "mods", 0x5865F2, true}));

  setRoleHeld(*loaded.bloc, "you", "mods", false);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return loaded.service.calls.contains("remove you mods"); }));
  setRoleHeld(*loaded.bloc, "you", "mods", true);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return loaded.service.calls.contains("assign you mods"); }));

  // The member leaves while the sheet is open.
  loaded.service.members = {member("me", ServerRole::member, {"boss"})};
  loaded.bloc->add(ServerMembersRefreshRequested{});
  // The view is built from the bloc's state, so it must wait until the re-read has replaced the
  // two members with one.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return loaded.bloc->state().members.size() == 1; }));
  view = roleAssignmentView(english(), loaded.bloc->state(), "you");
  // With the member gone the title loses its name, but the row stays, since what is offered
  // depends on the caller. It reads as not held.
  EXPECT_EQ(view.title, "Roles");
  ASSERT_EQ(view.rows.size(), 1);
  EXPECT_FALSE(view.rows[0].held);
}

}  // namespace
}  // namespace ravok::servers
