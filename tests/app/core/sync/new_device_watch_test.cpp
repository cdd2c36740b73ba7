// The new-device watch against a real store: lists that only seed, later lists and announcements
// that say one notice per sighting in every direct conversation with the person, opened messages
// that rely on a recorded mark, the own-device banner, and notices without a name.

#include <gtest/gtest.h>

#include "app/core/crypto/session_fixture.h"
#include "core/sync/new_device_watch.h"
#include "support/database_fixture.h"

namespace ravok::sync {
namespace {

using ravok::test::await;

// Drives NewDeviceWatch against a real database and checks what it leaves there: known devices, a
// highest device id per user, notice rows of message type 100, and a flag for the own-device
// banner. Tests feed it sightings through the list and opened helpers, which move the clock and
// wait for the write to end, so the queries that follow see the finished result. The highest id is
// the mark that opened messages are measured against, while lists also record the single devices.
class NewDeviceWatchTest : public storage::test::DatabaseTest {
 protected:
  NewDeviceWatchTest() {
    // Pat has two direct conversations and also stands as participant of the group g1, so a lookup
    // by participant alone would put a notice in the group too. Gus and nemo are in the group
    // only. The spaces around Pat's name show that it is trimmed in the notice.
    sql("INSERT INTO conversations (id, participant_id) VALUES ('d1', 'pat'), ('d2', 'pat'), ('dq', 'quin');"
        "INSERT INTO conversations (id, participant_id, conv_type, member_ids_json) "
        "VALUES ('g1', 'pat', 'group', '[\"me\",\"pat\",\"gus\",\"nemo\"]');"
        "INSERT INTO face_directory (kind, id, source, display_name) VALUES ('user', 'pat', 'stamped', ' Pat ');");
  }
  void sql(const QString& text) {
    auto body = [text](storage::Connection& c) { c.executeScript(text); };
    await(database().run(std::move(body)));
  }
  qint64 count(const QString& table, const QString& where = "1") {
    return storage::test::scalar(database(), "SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
  // Gives -1 when the user has no row, which the tests read as nothing recorded.
  qint64 highest(const QString& user) {
    return storage::test::scalar(database(), "SELECT highest FROM device_high_water WHERE user_id = '" + user + "'");
  }
  QStringList notices() {
    auto query = [](storage::Connection& c) {
      QStringList out;
      c.forEach("SELECT conversation_id, content FROM messages WHERE msg_type = 100 ORDER BY rowid",
                [&](const storage::Row& r) { out << r.value<QString>(0) + " " + r.value<QString>(1); });
      return out;
    };
    return await(database().run(std::move(query)));
  }
  void list(const QString& user, QList<qint64> ids, bool announced = false) {
    clock.advance(Millis(1));
    await(watch.sawDeviceList(user, ids, announced));
  }
  void opened(const QString& user, qint64 id) {
    clock.advance(Millis(1));
    await(watch.sawDevice(user, id));
  }

  crypto::test::FakeSignedIn signedIn{"me", 1};
  MessageScopeResolver resolver{database()};
  // Declared last because members are built in order of declaration and this one takes the
  // resolver, the signed-in user and the clock.
  NewDeviceWatch watch{database(), resolver, signedIn, clock};
};

// The arguments are the recorded mark, the kind of sighting, the known devices and the devices
// seen. With mark 0 and nothing known, a fetched list or an opened message adds nothing, while an
// announcement adds all its devices. With mark 3, device 4 is new, but 2 and 3 are not, even
// though neither is known.
TEST(AddedDevices, CountsAgainstKnownDevicesOrTheMark) {
  EXPECT_EQ(addedDevices(0, SightingKind::fetched, {1, 2}, {1, 2, 3}), QList<qint64>{3});
  EXPECT_EQ(addedDevices(0, SightingKind::fetched, {}, {1, 2}), QList<qint64>{});
  EXPECT_EQ(addedDevices(0, SightingKind::opened, {}, {4}), QList<qint64>{});
  EXPECT_EQ(addedDevices(0, SightingKind::announced, {}, {1, 2}), (QList<qint64>{1, 2}));
  EXPECT_EQ(addedDevices(3, SightingKind::opened, {}, {4}), QList<qint64>{4});
  EXPECT_EQ(addedDevices(3, SightingKind::fetched, {}, {2, 3}), QList<qint64>{});
  EXPECT_TRUE(deviceAddedNotice(QStringLiteral("  ")).args.isEmpty());
  EXPECT_EQ(deviceAddedNotice(QStringLiteral(" Pat ")).args.value("name"), "Pat");
}

TEST_F(NewDeviceWatchTest, AFirstListSeedsThenNewDevicesGiveOneNoticePerDirectConversation) {
  list("pat", {1, 2});
  EXPECT_EQ(count("known_devices", "user_id = 'pat'"), 2);
  EXPECT_EQ(highest("pat"), 2);
  EXPECT_TRUE(notices().isEmpty());

  list("pat", {1, 2, 3});
  EXPECT_EQ(highest("pat"), 3);
  const QString named = R"({"kind":"device_added","args":{"name":"Pat"}})";
  EXPECT_EQ(notices(), (QStringList{"d1 " + named, "d2 " + named}));
  EXPECT_EQ(count("messages", "msg_type = 100 AND sender_id = '' AND status = 2"), 2);

  // Devices 4 and 5 arrive together and give one notice in each of d1 and d2, so the total goes
  // from 2 to 4.
  list("pat", {1, 2, 3, 4, 5}, true);
  EXPECT_EQ(notices().size(), 4) << "one notice for two new devices";
  EXPECT_EQ(count("conversations", "unread_count > 0"), 0);

  // An opened message from a known device reads nothing more and says nothing.
  opened("pat", 2);
  EXPECT_EQ(notices().size(), 4);
}

TEST_F(NewDeviceWatchTest, OpenedMessagesRelyOnARecordedMark) {
  opened("quin", 4);
  EXPECT_EQ(highest("quin"), -1) << "nothing recorded, nothing said";
  EXPECT_TRUE(notices().isEmpty());

  // Sets a mark with no known devices beside it, so device 4 can be judged new by the mark alone.
  // The message then raises the mark to 4 without adding a known device, and a second message from
  // device 4 is silent.
  sql("INSERT INTO device_high_water (user_id, highest) VALUES ('quin', 3)");
  opened("quin", 4);
  EXPECT_EQ(highest("quin"), 4);
  EXPECT_EQ(count("known_devices"), 0);
  EXPECT_EQ(notices(), QStringList{R"(dq {"kind":"device_added","args":{}})"}) << "no directory row, no name";
  opened("quin", 4);
  EXPECT_EQ(notices().size(), 1);
}

TEST_F(NewDeviceWatchTest, FirstAnnouncementsGroupOnlyPeopleAndTheOwnBanner) {
  list("pat", {1, 2}, true);
  EXPECT_EQ(notices().size(), 2) << "a first announcement counts every device";

  list("gus", {1}, true);
  EXPECT_EQ(count("known_devices", "user_id = 'gus'"), 1);
  EXPECT_EQ(notices().size(), 2) << "only a group is shared";

  // The signed-in user is me, so the first list seeds and device 2 in the second raises the banner
  // flag instead of writing a notice.
  list("me", {1});
  list("me", {1, 2});
  EXPECT_EQ(storage::test::scalar(database(), "SELECT value FROM app_flags WHERE key = 'pending_device_banner'"), 1);
  EXPECT_EQ(notices().size(), 2);

  // An empty user id or an empty list must record no device.
  await(watch.sawDeviceList("", {1}));
  await(watch.sawDeviceList("nemo", {}));
  EXPECT_EQ(count("known_devices", "user_id IN ('', 'nemo')"), 0);
}

}  // namespace
}  // namespace ravok::sync
