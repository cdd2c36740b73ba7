// User cards: the three forms, the actions in order by own or other card, bot, deleted account,
// server context, voice, block list and friends scope; the friend verb's faces and precedence;
// when a card carries the audio slot; and the slot's label and steps over the stored preferences.

#include <gtest/gtest.h>

#include "app/features/servers/members_fakes.h"
#include "app/features/servers/servers_fakes.h"
#include "features/servers/views/user_cards.h"
#include "support/database_fixture.h"

namespace ravok::servers {
namespace {

using network::Permission;
using network::Permissions;
using network::ServerMember;
using network::ServerRole;
using test::english;
using test::member;
using test::turkish;

// An action without a key is listed by its label, so a keyless row still takes its place in the
// compared list instead of leaving an empty string there.
QStringList keysOf(const QList<design::RowAction>& actions) {
  QStringList out;
  for (const design::RowAction& a : actions) out << (a.key.isEmpty() ? a.label : a.key);
  return out;
}

// The lambdas from doors() capture the fixture and read friends, blocked and deletedHere when they
// are called. A test can therefore change one of these between two userCard calls and see the new
// state. What the profile, message, friend and unfriend doors run is written to opened.
class UserCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The assertion keeps a test body from running on a roster that failed to load. The deleted
    // members used later are not in this roster; they reach the card through the input alone.
    ASSERT_TRUE(loaded.load({member("me"), member("you"), member("bot", ServerRole::member, {}, true)}));
  }

  UserCardDoors doors() {
    UserCardDoors d;
    d.viewProfile = [this](const ServerMember& m) { opened << "profile " + m.userId; };
    d.message = [this](const ServerMember& m) { opened << "message " + m.userId; };
    d.friends = [this] { return friends; };
    d.friendVerb = [this](const ServerMember& m, FriendRelationship r) {
      // The relationship is logged as its enum number, which is why an outgoing request reads
      // "friend you 1" in the expected text.
      opened << QStringLiteral("friend %1 %2").arg(m.userId).arg(int(r));
    };
    d.unfriend = [this](const ServerMember& m) { opened << "unfriend " + m.userId; };
    d.isBlocked = [this](const QString& id) { return blocked.contains(id); };
    d.blockAction = [this](const ServerMember& m) {
      design::RowAction a;
      // The key follows the blocked set at the moment the card is built, so the same member gets
      // row-block or row-unblock depending on what the test put there.
      a.key = blocked.contains(m.userId) ? QStringLiteral("row-unblock") : QStringLiteral("row-block");
      return std::optional<design::RowAction>(a);
    };
    d.knownDeleted = [this](const QString& id) { return deletedHere.contains(id); };
    // The kick and leave rows appear in the expected lists although this is the one member verb
    // callback given here, so those rows do not depend on a callback of their own.
    d.memberVerbs.showRoleAssignment = [](const ServerMember&) {};
    return d;
  }
  UserCardInput inServer(const ServerMember& m, bool isSelf = false) {
    UserCardInput in;
    in.isSelf = isSelf;
    in.member = m;
    // The input borrows the bloc from loaded, so it must not be used after the fixture is gone.
    in.bloc = loaded.bloc.get();
    in.serverName = QStringLiteral("Atlas");
    // Kick is the single permission granted, so member-verb-kick is the one moderation row the
    // cases expect. Tests that need others replace the whole set.
    in.permissions = Permissions{Permission::kickMembers};
    return in;
  }

  test::LoadedMembers loaded;
  // The order is loaded flag, friends, incoming, outgoing. It starts as loaded and empty, so the
  // friend verb is available without further setup.
  FriendsView friends{true, {}, {}, {}};
  QSet<QString> blocked;
  QSet<QString> deletedHere;
  QStringList opened;
};

TEST_F(UserCardTest, FormsAndActionsInOrder) {
  ServerMember deletedBot = member("old-bot", ServerRole::member, {}, true);
  deletedBot.deleted = true;
  ServerMember deletedPerson = member("gone");
  deletedPerson.deleted = true;
  friends.friends = {"you"};
  const TargetVoiceChannel lounge{"v1", "Lounge"};

  struct Case {
    const char* name;
    UserCardInput input;
    UserCardForm form;
    QStringList keys;
  };
  UserCardInput ownInVoice = inServer(member("me"), true);
  ownInVoice.inVoice = lounge;
  UserCardInput social = inServer(member("you"));
  // Without the bloc and the server name the card has no server context. That is what drops the
  // kick and unfriend rows for the same member "you", who is still a friend.
  social.bloc = nullptr;
  social.serverName.reset();
  const Case cases[] = {
      {"a deleted bot: no actions", inServer(deletedBot), UserCardForm::deletedBot, {}},
      {"a deleted person: no actions", inServer(deletedPerson), UserCardForm::deletedPerson, {}},
      {"own card, in voice: the profile and Disconnect only",
       ownInVoice,
       UserCardForm::full,
       {"user-card-view-profile", "user-card-disconnect"}},
      {"own card, out of voice: Leave server",
       inServer(member("me"), true),
       UserCardForm::full,
       {"user-card-view-profile", "member-verb-leave"}},
      {"a friend in the server",
       inServer(member("you")),
       UserCardForm::full,
       {"user-card-view-profile", "user-card-message", "user-card-friend", "member-verb-kick", "user-card-unfriend",
        "row-block"}},
      {"a friend's social card: no unfriend, no server verbs",
       social,
       UserCardForm::full,
       {"user-card-view-profile", "user-card-message", "user-card-friend", "row-block"}},
      {"a bot: no message, friend or block",
       inServer(member("bot", ServerRole::member, {}, true)),
       UserCardForm::full,
       {"user-card-view-profile", "member-verb-kick"}},
  };
  for (const Case& c : cases) {
    // Keys are compared as whole lists, so an extra, missing or moved row fails the case. The case
    // name in the message tells which one it was.
    const UserCard card = userCard(english(), c.input, doors());
    EXPECT_EQ(card.form, c.form) << c.name;
    EXPECT_EQ(keysOf(card.actions), c.keys) << c.name;
  }
  EXPECT_TRUE(userCard(english(), inServer(member("you")), doors()).header.rolesLineShown);
  EXPECT_FALSE(userCard(english(), social, doors()).header.rolesLineShown);

  // Known deleted by the face directory: the deleted form, though the roster says nothing.
  deletedHere = {"you"};
  EXPECT_EQ(userCard(english(), inServer(member("you")), doors()).form, UserCardForm::deletedPerson);
  // Left in place, "you" would keep getting the deleted form, which has no actions, and the checks
  // below would compare against an empty list.
  deletedHere.clear();

  // Blocked: no friend verb, and "Unblock".
  blocked = {"you"};
  // "you" is still in friends.friends here, so the missing friend verb comes from the block and
  // not from the relationship.
  EXPECT_EQ(keysOf(userCard(english(), social, doors()).actions),
            (QStringList{"user-card-view-profile", "user-card-message", "row-unblock"}));
  blocked.clear();

  // Friends not loaded yet, or no friends scope: no friend verb at all.
  friends.loaded = false;
  EXPECT_FALSE(keysOf(userCard(english(), social, doors()).actions).contains("user-card-friend"));
  UserCardDoors noScope = doors();
  // The friendVerb callback stays set; without the friends door that is not enough to show the
  // row.
  noScope.friends = nullptr;
  EXPECT_FALSE(keysOf(userCard(english(), social, noScope).actions).contains("user-card-friend"));

  // A report service adds "Report" after the friend verb on someone else's card only.
  friends.loaded = true;
  UserCardDoors reporting = doors();
  reporting.report = [](const ServerMember&) {};
  // Profile, message and friend take indexes 0 to 2, so Report lands on 3. This relies on friends
  // being loaded again, since the friend row has to be there to count.
  EXPECT_EQ(keysOf(userCard(english(), social, reporting).actions).indexOf("user-card-report"), 3);
  EXPECT_FALSE(
      keysOf(userCard(english(), inServer(member("me"), true), reporting).actions).contains("user-card-report"));
}

TEST_F(UserCardTest, TheFriendVerbsFacesAndWhatTheyRun) {
  // The lists overlap on purpose: "a" is in all three, "b" in incoming and outgoing, "c" in
  // outgoing alone. Each lookup thus shows which list wins, with friends first, then incoming,
  // then outgoing.
  FriendsView both{true, {"a"}, {"a", "b"}, {"a", "b", "c"}};
  EXPECT_EQ(relationshipWith(both, "a"), FriendRelationship::friends) << "a stale request under a friend";
  EXPECT_EQ(relationshipWith(both, "b"), FriendRelationship::incoming) << "incoming over outgoing";
  EXPECT_EQ(relationshipWith(both, "c"), FriendRelationship::outgoing);
  EXPECT_EQ(relationshipWith(both, "d"), FriendRelationship::none);
  EXPECT_EQ(friendVerbFace(english(), FriendRelationship::none).label, "Add friend");
  EXPECT_EQ(friendVerbFace(turkish(), FriendRelationship::outgoing).label, "Beklemede");
  EXPECT_EQ(friendVerbFace(english(), FriendRelationship::incoming).label, "Accept friend request");
  EXPECT_FALSE(friendVerbFace(english(), FriendRelationship::friends).tappable) << "a disabled row in a menu";

  friends.outgoing = {"you"};
  UserCard card = userCard(english(), inServer(member("you")), doors());
  // The index is asserted first because the label and callback checks below mean nothing if
  // another row sits at position 2.
  ASSERT_EQ(card.actions[2].key, "user-card-friend");
  EXPECT_EQ(card.actions[2].label, "Pending");
  // A pending request can still be tapped: the row passes the member and the relationship on to
  // the friendVerb door.
  card.actions[2].onSelected();
  EXPECT_EQ(opened, QStringList{"friend you 1"});
  // The whole view is replaced, which also empties the outgoing list set above.
  friends = FriendsView{true, {"you"}, {}, {}};
  card = userCard(english(), inServer(member("you")), doors());
  EXPECT_EQ(card.actions[2].label, "Friends");
  EXPECT_FALSE(card.actions[2].onSelected) << "the friends row does nothing";
}

TEST_F(UserCardTest, VoiceLinesAndTheAudioSlot) {
  EXPECT_EQ(inVoiceLine(english(), "Lounge"), "in voice · #Lounge");
  EXPECT_EQ(inVoiceLine(turkish(), "Lounge"), "seste · #Lounge");
  // This is the one combination that shows the slot: both channel ids equal, someone else's card,
  // and the channel joined. Each check below changes a single argument from it.
  EXPECT_TRUE(showsAudioSlot(QStringLiteral("v1"), false, QStringLiteral("v1"), true));
  EXPECT_FALSE(showsAudioSlot(QStringLiteral("v1"), true, QStringLiteral("v1"), true)) << "never on one's own card";
  EXPECT_FALSE(showsAudioSlot(QStringLiteral("v1"), false, QStringLiteral("v2"), true)) << "another channel";
  EXPECT_FALSE(showsAudioSlot(QStringLiteral("v1"), false, QStringLiteral("v1"), false)) << "not yet in the channel";
  EXPECT_FALSE(showsAudioSlot(std::nullopt, false, QStringLiteral("v1"), true));
  EXPECT_EQ(volumeLabel(english(), 35), "35%");
  EXPECT_EQ(volumeLabel(turkish(), 35), "%35");

  // A channel the host cannot name gives no voice line and no voice verbs.
  UserCardInput in = inServer(member("you"));
  // The mute permission is now held, so its absence cannot explain the missing verb in the two
  // checks below: first there is no channel, then there is a channel but no higher role.
  in.permissions = Permissions{Permission::muteMembers, Permission::moveMembers};
  EXPECT_FALSE(keysOf(userCard(english(), in, doors()).actions).contains("user-card-server-mute"));
  in.inVoice = TargetVoiceChannel{"v1", "Lounge"};
  EXPECT_FALSE(keysOf(userCard(english(), in, doors()).actions).contains("user-card-server-mute"))
      << "a member without a role above the target";
}

class AudioSlotTest : public storage::test::DatabaseTest {};

TEST_F(AudioSlotTest, StepsResetAndMuteGoToThePreferences) {
  storage::LocalAudioPrefs prefs(database());
  // Loading is awaited before the model is built, so the first volume read does not race the
  // database.
  ravok::test::await(prefs.load());
  l10n::Translations translations;
  UserAudioSlotModel slot(prefs, QStringLiteral("u1"), translations);
  EXPECT_EQ(slot.volumeText(), "100%");
  EXPECT_EQ(slot.resetText(), "Reset to 100%");
  // 0.349 divided by 0.05 is 6.98, so the nearest step is the seventh, 0.35.
  slot.setVolume(0.349);
  // The change arrives asynchronously. Waiting for any value other than 1.0, and checking the
  // exact step afterwards, makes a wrong rounding show its value rather than time out.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return slot.volume() != 1.0; }));
  EXPECT_DOUBLE_EQ(slot.volume(), 0.35) << "5 % steps";
  EXPECT_EQ(slot.volumeText(), "35%");
  // The slot was built before this switch, so its texts must be looked up in the translations on
  // each call and not kept from construction.
  translations.install(QStringLiteral("tr"));
  EXPECT_EQ(slot.volumeText(), "%35");
  EXPECT_EQ(slot.resetText(), "%100'e sıfırla");
  // A value above the range is held at the top, 2.0, which is 200%.
  slot.setVolume(7.0);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return slot.volume() == 2.0; }));
  slot.resetVolume();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return slot.volume() == 1.0; }));
  slot.toggleMuted();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return slot.muted(); }));
  // The mute is read back from the preferences as well as the model, which shows it was stored
  // under the slot's user id.
  EXPECT_TRUE(prefs.mutedUserIds().contains("u1"));
  EXPECT_EQ(prefs.prefFor("u2").volume, 1.0) << "nobody else changes";
}

}  // namespace
}  // namespace ravok::servers
