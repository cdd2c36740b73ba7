// Presence both ways, voice rosters and the permission nudge.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/sync/presence.h"
#include "core/sync/voice_presence.h"
#include "l10n/app_localizations.h"
#include "support/fake_clock.h"
#include "support/fake_socket.h"
#include "support/fake_window_state_source.h"

namespace ravok::sync {
namespace {

using W = AppWindowState;

// These tests feed JSON payloads and window or connection changes to the presence classes and
// record what listeners are told or what is sent. The stores compare each payload with what they
// hold and announce an id only when something differs; a friend they don't hold reads as offline.
// In the other direction, the reporter turns window states into active or idle frames while the
// socket is connected. Permission nudges keep no state here and are simply passed on.
TEST(FriendPresenceTest, StatesChangeOnlyOnRealChanges) {
  FriendPresenceStore store;
  QStringList changed;
  Subscription listening = store.changes([&](const QString& id) { changed << id; });
  // An unknown state is dropped, as is the next payload, which names no user.
  store.apply({{"user_id", "a"}, {"state", "busy"}});
  store.apply({{"state", "online"}});
  store.apply({{"user_id", "b"}, {"state", "offline"}});  // not stored: nothing to tell
  store.apply({{"user_id", "a"}, {"state", "away"}});
  store.apply({{"user_id", "a"}, {"state", "away"}});
  store.apply({{"user_id", "c"}, {"state", "online"}});
  EXPECT_EQ(changed, (QStringList{"a", "c"}));
  EXPECT_EQ(store.stateOf("a"), FriendPresenceState::away);
  EXPECT_EQ(store.stateOf("b"), FriendPresenceState::offline);
  store.apply({{"user_id", "a"}, {"state", "offline"}});
  EXPECT_EQ(store.stateOf("a"), FriendPresenceState::offline);
  changed.clear();
  store.clear();
  // Only friends not already offline are announced: a went offline above, so c is left.
  EXPECT_EQ(changed, QStringList{"c"});
}

class PresenceTest : public ::testing::Test {
 protected:
  QStringList sent() const {
    QStringList out;
    for (const QJsonObject& f : socket.framesOfType("presence")) out << f["payload"].toObject()["state"].toString();
    return out;
  }
  // Declared before the socket, which is built with it: C++ creates members in the order of their
  // declaration.
  ravok::test::FakeClock clock{1'700'000'000'000};
  ravok::test::FakeSocket socket{clock};
  ravok::test::FakeWindowStateSource window;
};

TEST_F(PresenceTest, AReconnectEmptiesTheFriendsStates) {
  FriendPresenceStore store;
  FriendPresenceSync sync(socket.ws, store);
  socket.connect();
  sync.start();
  store.apply({{"user_id", "a"}, {"state", "online"}});
  store.apply({{"user_id", "b"}, {"state", "away"}});
  QStringList changed;
  Subscription listening = store.changes([&](const QString& id) { changed << id; });
  // Losing the connection is enough to empty the store. The order of the calls is not relied on,
  // hence the sort.
  socket.disconnect();
  changed.sort();
  EXPECT_EQ(changed, (QStringList{"a", "b"}));
  EXPECT_EQ(store.stateOf("a"), FriendPresenceState::offline);
}

TEST_F(PresenceTest, ReportsFollowTheWindowOnlyWhileConnected) {
  PresenceReporter reporter(socket.ws, window);
  window.set(W::hidden);
  reporter.start();
  socket.connect();
  EXPECT_EQ(sent(), QStringList{});  // connected while hidden: nothing until it shows
  window.set(W::visibleUnfocused);
  window.set(W::focused);
  window.set(W::hidden);
  window.set(W::hidden);
  // Both visible states count as active, so gaining focus sends nothing new, and neither does
  // hiding twice.
  EXPECT_EQ(sent(), (QStringList{"active", "idle"}));

  window.set(W::focused);
  socket.disconnect();
  window.set(W::hidden);  // not connected: not sent
  socket.connect();
  window.set(W::focused);
  // A new connection starts without a last report, so active is sent again although the report
  // before it was active too.
  EXPECT_EQ(sent(), (QStringList{"active", "idle", "active", "active"}));
  reporter.dispose();
  window.set(W::hidden);
  EXPECT_EQ(sent().size(), 4);
}

TEST(VoicePresenceTest, RostersChangeAndNamesFallBack) {
  VoicePresenceStore store;
  QStringList changed;
  Subscription listening = store.rosterChanges([&](const QString& id) { changed << id; });
  const QJsonObject a{{"user_id", "a"}, {"username", "ann"}, {"is_sharing", "true"}};
  const QJsonObject b{{"user_id", "b"}, {"display_name", "Bo"}, {"is_camera_on", true}};
  const auto roster = [](QJsonArray occupants) { return QJsonObject{{"channel_id", "v"}, {"occupants", occupants}}; };

  // The number 7 and the entry with an empty user_id are skipped, which leaves 2 of 4.
  const QList<VoiceOccupant> first = store.apply(roster({a, b, 7, QJsonObject{{"user_id", ""}}}));
  ASSERT_EQ(first.size(), 2);
  EXPECT_FALSE(first[0].isSharing);  // only the JSON true counts
  EXPECT_TRUE(first[1].cameraOn);
  EXPECT_EQ(store.apply(roster({a, b})).size(), 2);  // the same roster: answered, not announced
  store.apply(roster({b, a}));
  QJsonObject sharing = a;
  sharing["is_sharing"] = true;
  store.apply(roster({b, sharing}));
  // One each for the first roster, the swapped order and the sharing flag.
  EXPECT_EQ(changed, (QStringList{"v", "v", "v"}));
  EXPECT_EQ(store.occupantCountOf("v"), 2);

  EXPECT_TRUE(store.apply({{"channel_id", "never"}, {"occupants", QJsonArray{}}}).isEmpty());
  EXPECT_TRUE(store.apply({{"occupants", QJsonArray{a}}}).isEmpty());
  store.apply({{"channel_id", "v"}});  // no occupants: the roster goes
  // One more than the three above, so the empty roster of an unknown channel and the payload
  // without a channel were not announced.
  EXPECT_EQ(changed.size(), 4);
  EXPECT_EQ(store.occupantCountOf("v"), 0);

  const l10n::AppLocalizations en = l10n::AppLocalizations::lookup("en");
  const l10n::AppLocalizations tr = l10n::AppLocalizations::lookup("tr");
  EXPECT_EQ(first[1].nameIn(en), "Bo");
  EXPECT_EQ(first[0].nameIn(en), "ann");
  // Names made only of spaces count as missing, so the localized word is used.
  const VoiceOccupant blank{"x", " ", "  "};
  EXPECT_EQ(blank.nameIn(en), "Someone");
  EXPECT_EQ(blank.nameIn(tr), "Biri");
}

TEST(VoicePresenceTest, NudgesReachTheirServerAndEveryoneOnReconnect) {
  ServerPermissionsNudge nudge;
  QStringList changes;
  int aboutS1 = 0;
  Subscription c = nudge.changes([&](const QString& id) { changes << id; });
  Subscription a = nudge.about("s1", [&] { ++aboutS1; });
  nudge.apply({{"server_id", "s1"}});
  nudge.apply({{"server_id", "s2"}});
  nudge.apply({{"server_id", ""}});
  nudge.reconnected();
  EXPECT_EQ(changes, (QStringList{"s1", "s2"}));
  // One call for the s1 nudge and one for the reconnect, which reaches listeners about a server
  // but adds no id to the general changes.
  EXPECT_EQ(aboutS1, 2);
}

}  // namespace
}  // namespace ravok::sync
