// The role form and the roles page's rules: what a read-only, @everyone or bot role's form offers,
// which permission switches the caller may move, the swatches (the off-palette colour), the name
// check on save, and the page's rows, drop order, stored key and delete text.

#include <gtest/gtest.h>

#include "app/features/servers/servers_fakes.h"
#include "features/servers/pages/role_form.h"
#include "features/servers/pages/roles_page_rules.h"

namespace ravok::servers {
namespace {

using network::Permission;
using network::Permissions;
using network::Role;
using test::english;
using test::turkish;

// Builds a form setup titled "Mods" whatever the draft's name is. The caller's permissions are
// captured by value, because the callback lives on after this function returns. Without the second
// argument the caller may grant nothing; the everyone, bot and read-only flags are left for the
// test to set.
RoleFormSetup setupOf(RoleDraft draft, Permissions callerHolds = {}) {
  RoleFormSetup setup;
  setup.title = QStringLiteral("Mods");
  setup.draft = std::move(draft);
  setup.mayGrant = [callerHolds](Permission p) { return callerHolds.has(p); };
  return setup;
}

// Keeps the order of the list, so a test can check where an entry stands as well as that it is
// there.
QStringList keysOf(const QVariantList& list) {
  QStringList out;
  for (const QVariant& v : list) out << v.toMap().value("key").toString();
  return out;
}

// Returns a copy, which does not follow later changes: after a toggle the entry has to be fetched
// again. An unknown key gives an empty map, whose values read as false or as an empty string.
QVariantMap entry(const QVariantList& list, const QString& key) {
  for (const QVariant& v : list) {
    if (v.toMap().value("key").toString() == key) return v.toMap();
  }
  return {};
}

TEST(RoleFormTest, WhatEachKindOfRoleOffers) {
  l10n::Translations translations;
  struct Case {
    const char* name;
    // The three inputs, copied onto the setup in the loop. The fields after them are the answers
    // expected from the form.
    bool everyone, botRole, readOnly;
    // `locked` is not the opposite of `save`: @everyone is locked and can still be saved, because
    // only its name and looks are fixed. The permission switches depend on `readOnly` instead.
    bool save, looks, nameField, locked;
    QString notice;
    int switches;
  };
  // When a role is both @everyone and read-only, the lock notice wins over the people one. The
  // count of switches drops from 15 to 14 for a bot's role because administrator is left out.
  const Case cases[] = {
      {"ordinary", false, false, false, true, true, true, false, "", 15},
      {"read-only", false, false, true, false, true, true, true, "lock", 15},
      {"@everyone", true, false, false, true, false, false, true, "people", 15},
      {"@everyone read-only: the lock notice", true, false, true, false, false, false, true, "lock", 15},
      {"bot role: no name, no administrator", false, true, false, true, true, false, false, "", 14},
  };
  for (const Case& c : cases) {
    // The role holds no permissions and the caller holds kick_members alone. That makes
    // kick_members grantable in every case, so whether its switch is enabled comes down to
    // `readOnly`.
    RoleFormSetup setup = setupOf(RoleDraft{"Mods", 0x5865F2, {}, false, false}, Permissions{Permission::kickMembers});
    setup.everyone = c.everyone;
    setup.botRole = c.botRole;
    setup.readOnly = c.readOnly;
    RoleFormModel form(setup, {}, translations);
    EXPECT_EQ(form.showSave(), c.save) << c.name;
    EXPECT_EQ(form.showLooks(), c.looks) << c.name;
    EXPECT_EQ(form.showName(), c.nameField) << c.name;
    EXPECT_EQ(form.locked(), c.locked) << c.name;
    EXPECT_EQ(form.noticeGlyph(), c.notice) << c.name;
    EXPECT_EQ(form.permissions().size(), c.switches) << c.name;
    EXPECT_EQ(keysOf(form.permissions()).contains("permission-administrator"), !c.botRole) << c.name;
    const QVariantMap kick = entry(form.permissions(), "permission-kick_members");
    EXPECT_EQ(kick.value("enabled").toBool(), !c.readOnly) << c.name;
    if (c.readOnly) {
      EXPECT_EQ(form.noticeText(), "This role sits at or above your own, so it's read-only.");
      // The caller does not hold ban_members, so on an editable form this line would be the one
      // about not handing out what you lack. Read-only takes precedence and describes the
      // permission.
      EXPECT_EQ(entry(form.permissions(), "permission-ban_members").value("line").toString(),
                "Ban and unban members, and read the ban list.")
          << "a read-only form describes every permission";
      // Both calls would change the draft on an editable form: the role lacks kick_members and has
      // a colour to clear. Comparing the whole draft with the setup's shows that neither got
      // through.
      form.togglePermission(kick.value("index").toInt());
      form.pickSwatch("role-colour-none");
      EXPECT_EQ(form.draft(), setup.draft) << "nothing moves on a read-only form";
    }
  }
  RoleFormSetup bot = setupOf({});
  bot.botRole = true;
  EXPECT_EQ(RoleFormModel(bot, {}, translations).subtitle(), "Bot role");
  EXPECT_EQ(RoleFormModel(setupOf({}), {}, translations).subtitle(), "Role");
}

TEST(RoleFormTest, APermissionTheCallerLacksMovesOnlyOnARoleThatHeldIt) {
  l10n::Translations translations;
  // Stays empty until the save callback runs, so the ASSERT below tells a save that never happened
  // from one with the wrong content.
  std::optional<RoleDraft> saved;
  // The caller lacks ban_members; the role holds it.
  RoleFormModel form(
      setupOf(RoleDraft{"Mods", std::nullopt, Permissions{Permission::banMembers}, false, false},
              Permissions{Permission::kickMembers}),
      [&](RoleDraft d) { saved = d; }, translations);
  const QVariantMap ban = entry(form.permissions(), "permission-ban_members");
  EXPECT_TRUE(ban.value("on").toBool());
  // Enabled although the caller lacks the permission, because the role held it when the form
  // opened.
  EXPECT_TRUE(ban.value("enabled").toBool());
  const QVariantMap admin = entry(form.permissions(), "permission-administrator");
  EXPECT_FALSE(admin.value("enabled").toBool());
  EXPECT_TRUE(admin.value("lineMuted").toBool());
  EXPECT_EQ(admin.value("line").toString(), "You can't hand out a permission you don't hold yourself.");

  // Ignored, since neither the caller nor the role holds administrator. The saved set at the end
  // proves it.
  form.togglePermission(admin.value("index").toInt());
  form.togglePermission(ban.value("index").toInt());
  // What counts is the set the role started with, not the current draft. Otherwise switching
  // ban_members off by accident could not be undone.
  EXPECT_TRUE(entry(form.permissions(), "permission-ban_members").value("enabled").toBool())
      << "switched off, it may go on again";
  form.togglePermission(entry(form.permissions(), "permission-kick_members").value("index").toInt());
  form.save();
  ASSERT_TRUE(saved);
  // Traced: the draft starts as {ban_members}, the administrator toggle does nothing, the next one
  // leaves {}, and the last adds kick_members.
  EXPECT_EQ(saved->permissions, (Permissions{Permission::kickMembers}));
}

TEST(RoleFormTest, TheNameIsCheckedOnSaveAndTypingClearsTheError) {
  l10n::Translations translations;
  int saves = 0;
  RoleDraft saved;
  RoleFormModel form(
      setupOf(RoleDraft{}), [&](RoleDraft d) { ++saves, saved = d; }, translations);
  // Only spaces count as no name, because the name is trimmed before it is checked.
  form.setName("  ");
  form.save();
  EXPECT_EQ(form.nameError(), "Give the role a name.");
  EXPECT_EQ(saves, 0);
  // Typing clears the message without checking again; the next verdict comes with the next save.
  form.setName("  x");
  EXPECT_EQ(form.nameError(), "");
  form.setName(QString(40, 'a'));
  form.save();
  EXPECT_EQ(form.nameError(), "Role names are at most 32 characters.") << "typing past 32 is allowed, saving is not";
  form.setName("  Helpers ");
  form.setDisplaySeparately(true);
  form.save();
  // One in total, so the two refused saves never reached the callback. The name arrives trimmed,
  // from "  Helpers " to "Helpers".
  ASSERT_EQ(saves, 1);
  EXPECT_EQ(saved.name, "Helpers");
  EXPECT_TRUE(saved.displaySeparately);

  // @everyone and a bot's role skip the check and keep their names.
  RoleFormSetup everyone = setupOf(RoleDraft{"everyone", std::nullopt, {}, false, false});
  everyone.everyone = true;
  // Calls the rule directly, without a form. The result carries either a draft or a name error,
  // and the name "everyone" passes here only because the setup is marked as that role.
  EXPECT_TRUE(saveRoleForm(english(), everyone, everyone.draft, "everyone").draft);
  // An ordinary role may not take the reserved name. Spaces around it and a capital letter do not
  // get past the check.
  EXPECT_EQ(saveRoleForm(turkish(), setupOf({}), RoleDraft{}, " Everyone ").nameError,
            "“everyone” adı, her üyenin sahip olduğu role ait.");
}

TEST(RoleFormTest, SwatchesOfferAnOffPaletteColourOnlyWhileTheDraftHoldsIt) {
  l10n::Translations translations;
  RoleFormModel form(setupOf(RoleDraft{"Mods", 0x123456, {}, false, false}), {}, translations);
  QStringList keys = keysOf(form.swatches());
  // No colour, the draft's own off-palette colour and twelve palette colours make 14. The
  // off-palette one sits right after "none".
  ASSERT_EQ(keys.size(), 14);
  EXPECT_EQ(keys.mid(0, 3), (QStringList{"role-colour-none", "role-colour-1193046", "role-colour-5793266"}));
  // Keys carry the colour in decimal while labels use hex: 0x123456 is 1193046, and 0x5865F2 is
  // 5793266.
  EXPECT_TRUE(entry(form.swatches(), "role-colour-1193046").value("selected").toBool());
  EXPECT_EQ(entry(form.swatches(), "role-colour-1193046").value("label").toString(), "Colour 123456");
  EXPECT_EQ(entry(form.swatches(), "role-colour-1193046").value("color").toString(), "#123456");
  // The label keeps leading zeros, so the hex always has six digits here: 0x00ff00 reads 00ff00
  // and not ff00.
  EXPECT_EQ(swatchLabel(turkish(), RoleSwatch{0x00ff00}), "Renk 00ff00");

  // Once the draft holds a palette colour, the off-palette swatch is gone and 13 remain. The form
  // offers no way back to it through the swatches.
  form.pickSwatch("role-colour-5793266");
  keys = keysOf(form.swatches());
  EXPECT_EQ(keys.size(), 13);
  EXPECT_FALSE(keys.contains("role-colour-1193046"));
  form.pickSwatch("role-colour-none");
  EXPECT_FALSE(form.draft().color);
  EXPECT_TRUE(entry(form.swatches(), "role-colour-none").value("selected").toBool());
}

// A ladder with the caller at position 4: Top is level with the caller, while Mods at 3, the bot's
// role at 2 and everyone at 0 are below. `holders` has no entry for Top or the bot's role, which
// must read as no members and not as an error.
ServerRolesState rolesState() {
  ServerRolesState s;
  s.status = ServerRolesStatus::ready;
  Role top{"top", "Top", 0xED4245, 4, {}, false, false, false, std::nullopt};
  Role mods{"mods", "Mods", std::nullopt, 3, Permissions{Permission::kickMembers}, true, false, false, std::nullopt};
  Role bot{"bot", "Helper", std::nullopt, 2, {}, false, false, false, QStringLiteral("b1")};
  Role everyone{"everyone", "everyone", std::nullopt, 0, {}, false, false, true, std::nullopt};
  s.roles = {top, mods, bot, everyone};
  s.rank = Rank{4, false};
  s.holders = {{"mods", 2}, {"everyone", 5}};
  return s;
}

TEST(RolesPageRulesTest, RowsByTheLadder) {
  const ServerRolesState s = rolesState();
  // Position 4 against the caller's 4: being level is enough to make a role read-only. The
  // subtitle then joins the member count and the reason.
  const RoleRowView top = roleRowView(english(), s, s.roles[0], std::nullopt);
  EXPECT_TRUE(top.readOnly) << "at the caller's own position";
  EXPECT_FALSE(top.deletable);
  EXPECT_FALSE(top.draggable);
  EXPECT_EQ(top.subtitle, "No members · This role sits at or above your own, so it's read-only.");
  // At 3 the role is below the caller and can be dragged and deleted. It is selected because the
  // last argument is its own id.
  const RoleRowView mods = roleRowView(english(), s, s.roles[1], QStringLiteral("mods"));
  EXPECT_TRUE(mods.deletable && mods.draggable && mods.selected);
  EXPECT_EQ(mods.subtitle, "2 members");
  const RoleRowView bot = roleRowView(english(), s, s.roles[2], QStringLiteral("mods"));
  EXPECT_TRUE(bot.draggable) << "a bot's role the caller may touch is dragged";
  EXPECT_FALSE(bot.deletable) << "but never deleted";
  EXPECT_TRUE(bot.botRole);
  // Position 0 is well below the caller, yet the row can be neither moved nor deleted: @everyone
  // is held back by what it is, not by rank.
  const RoleRowView everyone = roleRowView(turkish(), s, s.roles[3], std::nullopt);
  EXPECT_EQ(everyone.key, "role-row-everyone");
  EXPECT_EQ(everyone.title, "everyone");
  EXPECT_FALSE(everyone.draggable || everyone.deletable);
  EXPECT_EQ(everyone.subtitle, "5 üye");
}

TEST(RolesPageRulesTest, DropOrderStoredKeyAndDeleteText) {
  const QStringList ids{"a", "b", "c"};
  // The target is a slot in the list as it was before the role is taken out, so it runs from 0 to
  // 3 here. Moving down, it shrinks by one after the removal: a goes from 0 to slot 3, which
  // becomes index 2 and gives b, c, a.
  EXPECT_EQ(droppedRoleOrder(ids, 0, 3), (QStringList{"b", "c", "a"})) << "the slot after the last, fixed up";
  // Moving up needs no such correction, as the removal happens behind the slot.
  EXPECT_EQ(droppedRoleOrder(ids, 2, 0), (QStringList{"c", "a", "b"}));
  EXPECT_EQ(droppedRoleOrder(ids, 1, 2), std::nullopt) << "the slot right after itself is its own place";
  EXPECT_EQ(droppedRoleOrder(ids, 1, 1), std::nullopt);
  // Index 5 is outside the list of three, and the answer is no new order, the same as for a drop
  // that changes nothing.
  EXPECT_EQ(droppedRoleOrder(ids, 5, 0), std::nullopt);

  const ServerRolesState s = rolesState();
  // The key joins name, colour, permissions and two flags with bars. The colour is in decimal, so
  // 0xED4245 becomes 15548997, a missing one is written "null", and an empty permission set leaves
  // an empty field. The id and the position are not in it.
  EXPECT_EQ(roleStoredKey(s.roles[0]), "Top|15548997||false|false");
  EXPECT_EQ(roleStoredKey(s.roles[1]), "Mods|null|kick_members|true|false");

  // The number of holders is passed in and not taken from the role, so the same role can be tried
  // with different counts.
  const design::ConfirmSpec none = deleteRoleConfirm(english(), s.roles[0], 0);
  EXPECT_EQ(none.message,
            "“Top” is held by no members. They lose it, and every channel exception naming it goes "
            "with it.");
  EXPECT_EQ(none.confirmKey, "delete-role-confirm");
  // Cutting the text after 23 characters compares just the name and the count, and leaves the rest
  // of the sentence to the full check above.
  EXPECT_EQ(deleteRoleConfirm(english(), s.roles[1], 1).message.left(23), "“Mods” is held by 1 mem");
  EXPECT_EQ(deleteRoleConfirm(turkish(), s.roles[1], 3).message.left(20), "“Mods” rolü 3 üyede ");
}

}  // namespace
}  // namespace ravok::servers
