// Notice rows: what decodes as a notice, and the marks of deleted accounts.

#include <gtest/gtest.h>

#include "core/sync/system_notice.h"

namespace ravok::sync {
namespace {

using Args = QMap<QString, QString>;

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
      {R"({"kind":"device_added","args":{}})", {}, SystemNotice{NoticeKind::deviceAdded, {}}},
      {R"({"kind":"added_you","args":{"by":"Bo"}})", {}, SystemNotice{NoticeKind::addedYou, Args{{"by", "Bo"}}}},
  };
  for (const Case& c : cases) {
    std::optional<SystemNotice> notice = SystemNotice::decode(QString::fromUtf8(c.content));
    if (notice) notice = notice->withDeleted(c.deleting);
    EXPECT_EQ(notice, c.expected) << c.content;
    // What a writer encodes reads back the same.
    if (notice) {
      EXPECT_EQ(SystemNotice::decode(notice->encode()), notice) << c.content;
    }
  }

  EXPECT_TRUE((SystemNotice{NoticeKind::joined, Args{{"name", "Ann"}}}).deletedSlots().isEmpty());
  EXPECT_EQ((SystemNotice{NoticeKind::joined, Args{{"deleted", "by,"}}}).deletedSlots(), QSet<QString>{"by"});
  EXPECT_EQ((SystemNotice{NoticeKind::youJoined, {}}).encode(), R"({"kind":"you_joined","args":{}})");
}

}  // namespace
}  // namespace ravok::sync
