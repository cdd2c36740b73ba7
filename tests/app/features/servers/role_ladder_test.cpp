// The role ladder's rules, its texts in both tables and the role cache over a real database.

#include <gtest/gtest.h>

#include "features/servers/role_cache.h"
#include "features/servers/role_ladder.h"
#include "features/servers/role_texts.h"
#include "l10n/app_localizations.h"
#include "support/database_fixture.h"
#include "support/task_helpers.h"

namespace ravok::servers {
namespace {

using network::Permission;
using network::Permissions;
using network::Role;
using network::ServerMember;
using ravok::test::await;

// The id doubles as the name, so one short string identifies a role in expectations and failure
// messages. Permissions, the bot id and the @everyone flag keep their defaults, and a test that
// needs them sets them on the result.
Role role(const QString& id, qint64 position, std::optional<qint64> color = std::nullopt, bool apart = false) {
  Role r;
  r.id = id;
  r.name = id;
  r.position = position;
  r.color = color;
  r.displaySeparately = apart;
  return r;
}

// Position 0 puts it at the bottom of the ladder. A rank of 0 is therefore level with it and not
// above it, which the checks for someone holding nothing depend on.
Role everyoneRole() {
  Role r = role("everyone", 0);
  r.isEveryone = true;
  return r;
}

// Leaving out held keeps roleIds as nullopt, which is a different input from an empty list. The
// counting and grouping test uses this for member "c", who must still be counted and grouped.
ServerMember member(const QString& id, std::optional<QStringList> held = std::nullopt) {
  ServerMember m;
  m.userId = id;
  m.roleIds = std::move(held);
  return m;
}

// Roles "r5" to "r1" at their positions, highest first, then @everyone.
QList<Role> ladder() {
  // Tests index into this order: index 0 is r5, index 2 is r3, index 3 is r2 and index 5 is
  // @everyone. Changing the order or the number of roles shifts what those indices mean.
  QList<Role> roles;
  for (int i = 5; i >= 1; --i) roles.append(role(QStringLiteral("r%1").arg(i), i));
  return roles << everyoneRole();
}

const l10n::AppLocalizations& english() {
  // The static keeps the texts alive until the program ends, so the returned reference stays valid
  // in every test that uses it.
  static const auto texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  return texts;
}
const l10n::AppLocalizations& turkish() {
  static const auto texts = l10n::AppLocalizations::lookup(QStringLiteral("tr"));
  return texts;
}

TEST(RoleLadder, RanksAndWhoMayTouchWhichRole) {
  const QList<Role> roles = ladder();
  // The owner holding nothing is above every role, @everyone included.
  const Rank owner = rankOf(std::nullopt, true, roles);
  EXPECT_EQ(owner, Rank::owner());
  for (const Role& r : roles) EXPECT_TRUE(mayTouch(owner, r)) << r.id.toStdString();
  // Anyone else holding nothing stands at 0: no role lies below.
  const Rank nobody = rankOf(QStringList{}, false, roles);
  // @everyone is at position 0 as well, and touching needs a strictly higher rank, so even that
  // role is refused in the loop below.
  EXPECT_EQ(nobody, Rank::empty());
  for (const Role& r : roles) EXPECT_FALSE(mayTouch(nobody, r)) << r.id.toStdString();
  // Unknown ids change nothing; the highest known position counts; equal is read-only.
  const Rank three = rankOf(QStringList{"r1", "gone", "r3"}, false, roles);
  // "gone" matches no role in the ladder, which leaves positions 1 and 3, and the higher one gives
  // the rank 3.
  EXPECT_EQ(three, (Rank{3, false}));
  EXPECT_FALSE(mayTouch(three, roles[2]));  // r3
  EXPECT_TRUE(mayTouch(three, roles[3]));   // r2
  EXPECT_TRUE(mayTouch(three, everyoneRole()));
  EXPECT_EQ(heldRoles(QStringList{"r1", "gone", "r3"}, roles).size(), 2);
  // Both ranks have position 3 and differ only in the owner flag, so this fails if the hash leaves
  // the flag out.
  EXPECT_NE(qHash(Rank{3, false}), qHash(Rank{3, true}));

  // Handing out: never @everyone or a bot's own role.
  QList<Role> withBot = roles;
  // Writing to the copy detaches it, so the roles list used above keeps r2 as an ordinary role.
  withBot[3].botId = QStringLiteral("bot");  // r2
  QStringList offered;
  for (const Role& r : assignableRoles(withBot, three)) offered << r.id;
  // At rank 3, r5 and r4 are above and r3 is equal, r2 now belongs to a bot and @everyone is never
  // offered, which leaves r1 alone.
  EXPECT_EQ(offered, QStringList{"r1"});
}

TEST(RoleLadder, ReorderingTable) {
  const QList<Role> roles = ladder();
  const Rank five{5, false};
  struct Case {
    const char* name;
    // Role ids from the highest position down, without @everyone. With five ids the first stands
    // for position 5 and the last for position 1.
    QStringList topFirst;
    Rank rank;
    bool allowed;
  };
  // For rank 5 both the old and the new position of a moved role must lie below 5. Taking r3 from
  // 3 to 5 fails on its new position, although r3 itself may be touched. The malformed lists are
  // tried with the owner's rank, so a refusal there can only come from the list and not from the
  // rank.
  const Case cases[] = {
      {"unchanged", {"r5", "r4", "r3", "r2", "r1"}, five, true},
      {"only 1 to 4 permuted", {"r5", "r1", "r2", "r4", "r3"}, five, true},
      {"3 moved to 5", {"r3", "r5", "r4", "r2", "r1"}, five, false},
      {"the role at 5 moved", {"r4", "r5", "r3", "r2", "r1"}, five, false},
      {"one role left out", {"r5", "r4", "r3", "r2"}, Rank::owner(), false},
      {"a stranger", {"r5", "r4", "r3", "r2", "x"}, Rank::owner(), false},
      {"@everyone named", {"r5", "r4", "r3", "r2", "everyone"}, Rank::owner(), false},
      {"the owner moves anything", {"r1", "r2", "r3", "r4", "r5"}, Rank::owner(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(reorderAllowed(c.topFirst, roles, c.rank), c.allowed) << c.name;
}

TEST(RoleLadder, MembersVerbs) {
  const std::optional<Permissions> kick = Permissions{Permission::kickMembers};
  const std::optional<Permissions> server = Permissions{Permission::manageServer};
  const std::optional<Permissions> admin = Permissions{Permission::administrator};
  ServerMember bot = member("bot");
  bot.isBot = true;
  ServerMember owner = member("owner");
  owner.role = network::ServerRole::owner;
  EXPECT_TRUE(mayKick(kick, "me", member("you")));
  EXPECT_FALSE(mayKick(kick, "me", member("me")));
  EXPECT_FALSE(mayKick(kick, "me", owner));
  // Managing the server is not enough to remove a person, yet the next check shows it is enough to
  // remove a bot.
  EXPECT_FALSE(mayKick(server, "me", member("you")));
  EXPECT_TRUE(mayKick(server, "me", bot));
  EXPECT_FALSE(mayKick(admin, "me", member("you"))) << "administrator is not widened here";
  EXPECT_TRUE(mayBan(Permissions{Permission::banMembers}, "me", member("you")));
  EXPECT_FALSE(mayBan(kick, "me", member("you")));
  EXPECT_FALSE(mayBan(std::nullopt, "me", member("you")));

  const std::optional<Permissions> mute = Permissions{Permission::muteMembers};
  using V = VoiceModeration;
  // Three things must hold together: the permission that fits the action, a target other than
  // oneself, and a rank strictly above the target's. Here 3 is above 2; the next check has 3
  // against 3 and is refused.
  EXPECT_TRUE(mayVoiceModerate(V::mute, mute, "me", {3, false}, "you", {2, false}));
  EXPECT_FALSE(mayVoiceModerate(V::mute, mute, "me", {3, false}, "you", {3, false}));
  EXPECT_FALSE(mayVoiceModerate(V::move, mute, "me", {3, false}, "you", {2, false}));
  // The caller has the owner's rank and the mute permission, so the refusal comes only from the
  // target being the caller.
  EXPECT_FALSE(mayVoiceModerate(V::unmute, mute, "me", Rank::owner(), "me", {0, false}));
  EXPECT_TRUE(
      mayVoiceModerate(V::disconnect, Permissions{Permission::moveMembers}, "me", Rank::owner(), "you", {9, false}));
  // Position 9 is higher than any number in the ladder, but the owner flag outweighs every
  // position.
  EXPECT_FALSE(mayVoiceModerate(V::mute, mute, "me", {9, false}, "you", Rank::owner()));
}

TEST(RoleLadder, ColoursCountsAndGroups) {
  // Colours: the first held role with one, its low 24 bits.
  const Role plain = role("plain", 9);
  // Bit 30 lies above the 24 colour bits. The raw value keeps it, while the QColor made from it
  // must come out as plain red.
  const Role red = role("red", 5, 0xFF0000 | (qint64(1) << 30));
  EXPECT_EQ(nameColorValueOf({plain, red}), red.color);
  EXPECT_EQ(nameColorOfHeld({plain, red}), QColor(255, 0, 0));
  EXPECT_EQ(roleColorOf(std::nullopt), std::nullopt);
  EXPECT_EQ(nameColorOfHeld({plain}), std::nullopt);

  // The palette colour used least, the earliest on a tie; colours outside it count for nothing.
  EXPECT_EQ(nextRoleColor({}), 0x5865F2);
  // The first colour is used twice and 0x7B6CF6 once, so the choice falls on the earliest palette
  // colour not used at all. 0x123456 and the missing colour do not affect it.
  EXPECT_EQ(nextRoleColor({0x5865F2, 0x5865F2, 0x7B6CF6, 0x123456, std::nullopt}), 0x9B59B6);
  QList<std::optional<qint64>> all;
  for (qint64 c : kRolePalette) all << c;
  // Every palette colour is now used once, so the tie goes back to the first.
  EXPECT_EQ(nextRoleColor(all), 0x5865F2);

  // @everyone counts every member even when nobody lists it.
  const QList<Role> roles{role("mods", 2, std::nullopt, true), role("vip", 3, std::nullopt, true), role("x", 1),
                          everyoneRole()};
  const QList<ServerMember> members{member("a", QStringList{"mods", "vip"}), member("b", QStringList{"mods", "nope"}),
                                    member("c"), member("d", QStringList{"x"})};
  const QHash<QString, int> counts = roleHolderCounts(members, roles);
  EXPECT_EQ(counts.value("everyone"), 4);
  // Members a and b hold it. Since a is counted under "vip" too, the counts can add up to more
  // than the number of members.
  EXPECT_EQ(counts.value("mods"), 2);
  EXPECT_EQ(counts.value("vip"), 1);
  EXPECT_FALSE(counts.contains("nope"));

  // Each member under their highest role shown apart; the rest after.
  const QList<MemberGroup> groups = groupMembersByRole(members, roles);
  // Member a holds mods at 2 and vip at 3 and goes under vip only, which leaves b under mods. c
  // has no roles and d holds only x, which is not shown apart, so both land in the last group. The
  // roles list names mods before vip, so the order of the groups comes from position.
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].role->id, "vip");
  EXPECT_EQ(groups[0].members.size(), 1);
  EXPECT_EQ(groups[1].role->id, "mods");
  EXPECT_EQ(groups[1].members.first().userId, "b");
  EXPECT_FALSE(groups[2].role);
  EXPECT_EQ(groups[2].members.size(), 2);
  // Without roles shown apart: one group of all, or none without members.
  EXPECT_EQ(groupMembersByRole(members, {role("x", 1), everyoneRole()}).size(), 1);
  EXPECT_TRUE(groupMembersByRole({}, roles).isEmpty());
}

TEST(RoleTexts, NamesCountsAndLabelsInBothTables) {
  struct Case {
    QString typed;
    // The refusal expected for the typed name, or nullopt when the name is accepted.
    std::optional<QString> english;
  };
  // A character outside the basic plane shows which unit the limit counts: 32 of them take 64
  // UTF-16 units and are still accepted, and 33 are refused.
  const char32_t face = 0x1F600;
  const QString outside = QString::fromUcs4(&face, 1);  // one code point, two UTF-16 units
  const Case cases[] = {
      {"   ", "Give the role a name."},
      {" Everyone ", "“everyone” is taken by the role every member holds."},
      {"everyone2", std::nullopt},
      {outside.repeated(32), std::nullopt},
      {outside.repeated(33), "Role names are at most 32 characters."},
  };
  // The cases also fix that surrounding spaces and letter case are ignored: " Everyone " is
  // refused as the reserved name, while "everyone2" passes because only the whole name is
  // compared.
  for (const Case& c : cases) EXPECT_EQ(roleNameRefusal(english(), c.typed), c.english) << c.typed.toStdString();
  EXPECT_EQ(roleNameRefusal(turkish(), ""), "Role bir ad ver.");

  EXPECT_EQ(holderCountLabel(english(), 0), "No members");
  EXPECT_EQ(holderCountLabel(english(), 1), "1 member");
  EXPECT_EQ(holderCountLabel(english(), 7), "7 members");
  EXPECT_EQ(holderCountLabel(turkish(), 0), "Üye yok");
  EXPECT_EQ(holderCountLabel(turkish(), 7), "7 üye");
  EXPECT_EQ(aboveRankLine(turkish()), "Bu rol senin rolünle aynı seviyede ya da daha üstte, bu yüzden salt okunur.");
  EXPECT_EQ(permissionLabel(english(), Permission::administrator), "Administrator");
  EXPECT_EQ(permissionLabel(turkish(), Permission::moveMembers), "Üyeleri taşı");
  EXPECT_EQ(permissionDescription(english(), Permission::addReactions),
            "Put emoji under messages. Taking your own back needs nothing.");
  // Running over the full list means a permission added to it later is checked here without
  // editing the test.
  for (Permission p : network::kAllPermissions) {
    EXPECT_FALSE(permissionLabel(turkish(), p).startsWith("server")) << network::wireName(p).toStdString();
    EXPECT_FALSE(permissionDescription(turkish(), p).startsWith("server")) << network::wireName(p).toStdString();
  }
}

class RoleCacheTest : public storage::test::DatabaseTest {};

TEST_F(RoleCacheTest, KeepsWhatTheLadderReadsAndDropsUnknownPermissionNames) {
  Role bot = role("bot", 2, 0x3498DB, true);
  bot.botId = QStringLiteral("bot-user");
  bot.permissions = Permissions{Permission::sendMessages, Permission::viewChannel};
  Role everyone = everyoneRole();
  everyone.mentionable = true;
  // Written lowest first on purpose, so the order expected below has to come from the positions
  // and not from the order of writing.
  await(writeCachedRoles(database(), "s1", {everyone, bot}));
  const QList<Role> read = await(readCachedRoles(database(), "s1"));
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0].id, "bot");  // highest first
  EXPECT_EQ(read[0].color, 0x3498DB);
  EXPECT_TRUE(read[0].displaySeparately);
  EXPECT_EQ(read[0].permissions, bot.permissions);
  EXPECT_FALSE(read[0].botId) << "a cached bot role reads as an ordinary one";
  EXPECT_TRUE(read[1].isEveryone && read[1].mentionable);

  // Changes the stored form directly, because a Role holds only known permissions and could not
  // produce the unknown name. Reading must drop that name and still keep manage_roles beside it.
  storage::CachedRole odd = cachedRoleOf(role("odd", 1));
  odd.permissions = QStringLiteral("manage_roles,no_such_permission");
  EXPECT_EQ(roleOfCached(odd).permissions, Permissions{Permission::manageRoles});
}

}  // namespace
}  // namespace ravok::servers
