/*
 * Checks the functions that shape a chat thread: where a run of messages begins and ends, where a
 * new local day starts, and the English and Turkish words for days, system notices, deleted
 * messages and quotes. The fixture fixes the process time zone for the whole suite, and its
 * helpers build the local times and rows that the tests pass in. The run test asks about each pair
 * from both sides, and the notice test reads each content in both languages.
 */
#include <gtest/gtest.h>
#include <QTimeZone>
#include <ctime>

#include "core/sync/system_notice.h"
#include "shared/chat/thread_grouping.h"
#include "shared/chat/thread_lines.h"

namespace ravok::chats {
namespace {

using storage::Message;

// Local days are those of one fixed zone with summer time, whatever the machine's.
class ThreadFunctionsTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The zone is process-wide state, so the old value is
  // kept first, and tzset makes the C library read the changed variable.
  static void SetUpTestSuite() {
    saved_ = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
  }
  static void TearDownTestSuite() {
    qputenv("TZ", saved_);
    tzset();
  }
  // Qt::LocalTime is resolved with the zone set in SetUpTestSuite, so call this only from within
  // the suite's tests, not from a static initialiser.
  static QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
  }
  // The id joins sender and milliseconds, so two rows with the same sender and instant share an
  // id. The time is stored in UTC, which leaves the conversion to local days to the functions
  // under test.
  static Message row(const QString& sender, const QDateTime& at, qint64 type = 0) {
    Message m;
    m.id = sender + QString::number(at.toMSecsSinceEpoch());
    m.senderId = sender;
    m.createdAt = at.toUTC();
    m.msgType = type;
    return m;
  }

  l10n::AppLocalizations en = l10n::AppLocalizations::lookup("en");
  l10n::AppLocalizations tr = l10n::AppLocalizations::lookup("tr");
  static inline QByteArray saved_;
};

TEST_F(ThreadFunctionsTest, RunsBreakAtSenderNoticeGapAndLocalMidnight) {
  const QDateTime t = local(2026, 3, 10, 12, 0);
  struct Case {
    const char* what;
    Message older, message;
    bool starts, crosses;
  };
  // The gap limit is inclusive: 300,000 ms keeps the run, 300,001 ms breaks it, and a message
  // dated before its predecessor does not. The midnight pair is only two seconds apart, so the day
  // change alone breaks that run. The last pair is 23:20 and 23:24 UTC on 10 March, but both fall
  // on 11 March in Berlin.
  const Case cases[] = {
      {"five minutes", row("a", t), row("a", t.addSecs(300)), false, false},
      {"five minutes and a millisecond", row("a", t), row("a", t.addMSecs(300'001)), true, false},
      {"negative gap", row("a", t), row("a", t.addSecs(-60)), false, false},
      {"other sender", row("a", t), row("b", t.addSecs(1)), true, false},
      {"notice before", row("", t, sync::kDeviceNoticeType), row("a", t.addSecs(1)), true, false},
      {"notice itself", row("a", t), row("", t.addSecs(1), sync::kSecretNoticeType), true, false},
      {"across local midnight", row("a", local(2026, 3, 10, 23, 59, 59)), row("a", local(2026, 3, 11, 0, 0, 1)), true,
       true},
      // 23:30 UTC is already the next day in Berlin.
      {"same UTC day, next local day", row("a", local(2026, 3, 11, 0, 20)), row("a", local(2026, 3, 11, 0, 24)), false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(messageStartsRun(c.message, &c.older), c.starts);
    // The two questions must agree: the older message ends its run exactly when the newer one
    // starts another.
    EXPECT_EQ(messageEndsRun(c.older, &c.message), c.starts);
    EXPECT_EQ(crossesDay(c.message, &c.older), c.crosses);
  }
  const Message only = row("a", t);
  EXPECT_TRUE(messageStartsRun(only, nullptr));
  EXPECT_TRUE(messageEndsRun(only, nullptr));
  EXPECT_TRUE(crossesDay(only, nullptr));
  // The same UTC instant pair on either side of a local midnight.
  EXPECT_FALSE(sameLocalDay(QDateTime(QDate(2026, 3, 10), QTime(22, 59), Qt::UTC),
                            QDateTime(QDate(2026, 3, 10), QTime(23, 1), Qt::UTC)));
}

TEST_F(ThreadFunctionsTest, DayLabelsCountLocalMidnights) {
  // 29 March lasted 23 hours, so 28 March 23:00 is 24 h 10 min before now. Dividing elapsed time
  // by 24 hours would call it yesterday; counting dates gives the plain date.
  const QDateTime now = local(2026, 3, 30, 0, 10);  // the night summer time began: a 23-hour day before
  EXPECT_EQ(dayLabel(local(2026, 3, 30, 0, 1), now, en), "Today");
  EXPECT_EQ(dayLabel(local(2026, 3, 29, 23, 59), now, en), "Yesterday");
  EXPECT_EQ(dayLabel(local(2026, 3, 29, 0, 0), now, tr), "Dün");
  EXPECT_EQ(dayLabel(local(2026, 3, 28, 23, 0), now, en), "28 March");
  EXPECT_EQ(dayLabel(local(2026, 1, 3, 9, 0), now, tr), "3 Ocak");
  // The year is added because it differs from that of now, though the day is only about three
  // months back.
  EXPECT_EQ(dayLabel(local(2025, 12, 31, 23, 0), now, en), "31 December 2025");
  EXPECT_EQ(dayLabel(local(2025, 12, 31, 23, 0), now, tr), "31 Aralık 2025");
}

TEST_F(ThreadFunctionsTest, NoticeLinesOfEveryKind) {
  auto notice = [](sync::NoticeKind kind, QMap<QString, QString> args) {
    return sync::SystemNotice{kind, std::move(args)}.encode();
  };
  const QMap<QString, QString> both{{"name", "Ayşe"}, {"by", "Can"}};
  struct Case {
    QString content;
    QString english, turkish;
  };
  // A missing name reads as Someone, unless the deleted argument holds that slot's key, name or
  // by, in which case the slot reads as Deleted account.
  const Case cases[] = {
      {notice(sync::NoticeKind::deviceAdded, {{"name", "Ayşe"}}), "Ayşe added a new device",
       "Ayşe yeni bir cihaz ekledi"},
      {notice(sync::NoticeKind::deviceAdded, {}), "Someone added a new device", "Biri yeni bir cihaz ekledi"},
      {notice(sync::NoticeKind::addedYou, both),
       "Can added you today. Messages from before you were added aren't available here.",
       "Can seni bugün ekledi. Eklenmeden önceki mesajlar burada görüntülenemez."},
      {notice(sync::NoticeKind::youJoined, {}),
       "You joined today. Messages from before you joined aren't available here.",
       "Bugün katıldın. Katılmadan önceki mesajlar burada görüntülenemez."},
      {notice(sync::NoticeKind::left, both), "Ayşe left", "Ayşe ayrıldı"},
      {notice(sync::NoticeKind::removedBy, both), "Ayşe was removed by Can", "Ayşe, Can tarafından çıkarıldı"},
      {notice(sync::NoticeKind::addedBy, both), "Ayşe was added by Can", "Ayşe, Can tarafından eklendi"},
      {notice(sync::NoticeKind::joined, both), "Ayşe joined", "Ayşe katıldı"},
      {notice(sync::NoticeKind::removedBy, {{"by", "Can"}, {"deleted", "name"}}), "Deleted account was removed by Can",
       "Silinmiş hesap, Can tarafından çıkarıldı"},
      {notice(sync::NoticeKind::addedBy, {{"name", "Ayşe"}, {"deleted", "by"}}), "Ayşe was added by Deleted account",
       "Ayşe, Silinmiş hesap tarafından eklendi"},
      // Not notices: shown as they stand, markup and all.
      {"plain <b>words</b>", "plain <b>words</b>", "plain <b>words</b>"},
      {R"({"kind":"exploded","args":{}})", R"({"kind":"exploded","args":{}})", R"({"kind":"exploded","args":{}})"},
      {R"({"kind":"left","args":"Ayşe"})", R"({"kind":"left","args":"Ayşe"})", R"({"kind":"left","args":"Ayşe"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.toStdString());
    EXPECT_EQ(noticeText(c.content, en), c.english);
    EXPECT_EQ(noticeText(c.content, tr), c.turkish);
  }
}

TEST_F(ThreadFunctionsTest, DeletedWordsNameWhoRemovedIt) {
  EXPECT_EQ(deletedLineWords(en, storage::MessageDeletedBy::author, true), "This message was deleted");
  EXPECT_EQ(deletedLineWords(tr, storage::MessageDeletedBy::author, false), "Bu mesaj silindi");
  // For a moderator's removal the flag chooses between admin and moderator; the author's wording
  // above mentions neither.
  EXPECT_EQ(deletedLineWords(en, storage::MessageDeletedBy::moderator, true), "Removed by an admin");
  EXPECT_EQ(deletedLineWords(en, storage::MessageDeletedBy::moderator, false), "Removed by a moderator");
  EXPECT_EQ(deletedLineWords(tr, storage::MessageDeletedBy::moderator, true), "Bir yönetici tarafından kaldırıldı");
}

TEST_F(ThreadFunctionsTest, QuoteLines) {
  auto quote = [](::chat::v1::AttachmentKind kind, QString file = {}, bool deleted = false) {
    sync::MessageQuote q;
    q.kind = kind;
    q.fileName = std::move(file);
    q.deleted = deleted;
    q.authorUserId = "u";
    return q;
  };
  // The kind gives a label, and the message text follows it with whitespace trimmed and collapsed;
  // empty text leaves the label alone. A file uses its name as the label, or the generic word
  // without one, and an unspecified kind has no label.
  EXPECT_EQ(quoteLine(en, quote(::chat::v1::ATTACHMENT_KIND_IMAGE), "two    words\n"), "Photo · two words");
  EXPECT_EQ(quoteLine(tr, quote(::chat::v1::ATTACHMENT_KIND_IMAGE), ""), "Fotoğraf");
  EXPECT_EQ(quoteLine(en, quote(::chat::v1::ATTACHMENT_KIND_VIDEO), " clip "), "Video · clip");
  EXPECT_EQ(quoteLine(en, quote(::chat::v1::ATTACHMENT_KIND_FILE, "report.pdf"), ""), "report.pdf");
  EXPECT_EQ(quoteLine(tr, quote(::chat::v1::ATTACHMENT_KIND_FILE), ""), "Dosya");
  EXPECT_EQ(quoteLine(en, quote(::chat::v1::ATTACHMENT_KIND_UNSPECIFIED), "\tjust\n text "), "just text");
  // Deletion wins over kind and text: neither the photo label nor the passed words appear.
  EXPECT_EQ(quoteLine(en, quote(::chat::v1::ATTACHMENT_KIND_IMAGE, {}, true), "kept"), "Original message was deleted");
  EXPECT_EQ(quoteLine(tr, quote(::chat::v1::ATTACHMENT_KIND_UNSPECIFIED, {}, true), ""), "Asıl mesaj silindi");
}

}  // namespace
}  // namespace ravok::chats
