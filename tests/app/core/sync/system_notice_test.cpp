// Notice rows: what decodes as a notice, the marks of deleted accounts, and the row a writer stores.

#include <gtest/gtest.h>

#include "core/storage/message_queries.h"
#include "core/sync/system_notice.h"
#include "support/database_fixture.h"

namespace ravok::sync {
namespace {

using Args = QMap<QString, QString>;

// Each row is decoded, then has slots marked as deleted, then is compared. The nullopt rows show
// what decode turns down: text that is not JSON, a missing kind or args, an unknown kind and a
// kind that is not a text.
TEST(SystemNotice, DecodingAndDeletedSlotsInOneTable) {
  struct Case {
    const char* content;
    QSet<QString> deleting;
    std::optional<SystemNotice> expected;  // after withDeleted
  };
  const Case cases[] = {
      {"{}", {}, std::nullopt},
      {"plain text", {}, std::nullopt},
      {R"({"kind":"joined"})", {}, std::nullopt},
      {R"({"kind":"waved","args":{}})", {}, std::nullopt},
      {R"({"kind":7,"args":{}})", {}, std::nullopt},
      {R"({"kind":"you_joined","args":{}})", {}, SystemNotice{NoticeKind::youJoined, {}}},
      // Members that are not texts are dropped.
      {R"({"kind":"left","args":{"name":"Ann","age":3}})", {}, SystemNotice{NoticeKind::left, Args{{"name", "Ann"}}}},
      // A slot the notice does not hold leaves it as it was.
      {R"({"kind":"joined","args":{"name":"Ann"}})", {"by"}, SystemNotice{NoticeKind::joined, Args{{"name", "Ann"}}}},
      {R"({"kind":"removed_by","args":{"name":"Ann","by":"Bo"}})",
       {"name", "by"},
       SystemNotice{NoticeKind::removedBy, Args{{"deleted", "by,name"}}}},
      {R"({"kind":"added_by","args":{"name":"Ann","by":"Bo"}})",
       {"by"},
       SystemNotice{NoticeKind::addedBy, Args{{"name", "Ann"}, {"deleted", "by"}}}},
      // A second deleted account joins the list; the slot names itself cannot be marked.
      {R"({"kind":"removed_by","args":{"name":"Ann","deleted":"by"}})",
       {"name", "deleted"},
       SystemNotice{NoticeKind::removedBy, Args{{"deleted", "by,name"}}}},
      {R"({"kind":"device_added","args":{}})", {}, SystemNotice{NoticeKind::deviceAdded, {}}},
      {R"({"kind":"added_you","args":{"by":"Bo"}})", {}, SystemNotice{NoticeKind::addedYou, Args{{"by", "Bo"}}}},
  };
  for (const Case& c : cases) {
    std::optional<SystemNotice> notice = SystemNotice::decode(QString::fromUtf8(c.content));
    // Marking takes the slot's value out and adds its key to "deleted". For removed_by with name
    // Ann and by Bo, marking both leaves only deleted = "by,name"; the list has a fixed order
    // although the set has none.
    if (notice) notice = notice->withDeleted(c.deleting);
    EXPECT_EQ(notice, c.expected) << c.content;
    // What a writer encodes reads back the same.
    if (notice) {
      // Compared after the marking, so the "deleted" list has to survive storage as well. Rows
      // that did not decode have nothing to encode.
      EXPECT_EQ(SystemNotice::decode(notice->encode()), notice) << c.content;
    }
  }

  EXPECT_TRUE((SystemNotice{NoticeKind::joined, Args{{"name", "Ann"}}}).deletedSlots().isEmpty());
  // The trailing comma leaves an empty part, which must not count as a slot.
  EXPECT_EQ((SystemNotice{NoticeKind::joined, Args{{"deleted", "by,"}}}).deletedSlots(), QSet<QString>{"by"});
  // The exact text is pinned, with kind before args. A QJsonObject sorts its keys and would write
  // args first.
  EXPECT_EQ((SystemNotice{NoticeKind::youJoined, {}}).encode(), R"({"kind":"you_joined","args":{}})");
}

// Writes one notice row, tries the same id again, and reads back what the first write stored.
TEST(SystemNotice, ARowIsDeliveredWithoutASenderAndWrittenOnce) {
  ravok::test::TempDir dir;
  ravok::test::FakeClock clock{1'700'000'000'000};
  storage::AppDatabase db{storage::test::testDatabaseSetup(dir, clock)};
  const SystemNotice notice{NoticeKind::deviceAdded, Args{{"name", "Ann"}}};
  // The last 123 ms would be lost if the time were stored in whole seconds, and the createdAt
  // check below would fail.
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
  auto write = [&](storage::Connection& c) {
    storage::insertMessage(c, noticeRow("sys-dc-d1-1", "d1", notice, kDeviceNoticeType, at));
  };
  // The first run moves `write` away, so the second needs its own copy. Both hold `notice` and
  // `at` by reference, which outlive the awaits.
  auto again = write;
  ravok::test::await(db.run(std::move(write)));
  // A second row with the same id has to raise an error, not replace the first or be skipped
  // quietly.
  EXPECT_ANY_THROW(ravok::test::await(db.run(std::move(again))));
  auto read = [](storage::Connection& c) { return *storage::messageById(c, "sys-dc-d1-1"); };
  const storage::Message row = ravok::test::await(db.run(std::move(read)));
  EXPECT_EQ(row.senderId, "");
  EXPECT_EQ(row.status, storage::kStatusDelivered);
  EXPECT_EQ(row.msgType, kDeviceNoticeType);
  EXPECT_EQ(row.createdAt, at);
  EXPECT_EQ(SystemNotice::decode(row.content), notice);
  // One set field is enough to make the whole expression true, so this holds only if all six are
  // unset.
  EXPECT_FALSE(row.attachment || row.replyTo || row.editedAt || row.deletedBy || row.forwarded || row.unreadable);
}

}  // namespace
}  // namespace ravok::sync
