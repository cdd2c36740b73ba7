// The toasts of direct and group conversations on a real store: titles and stacking, blocked
// senders and reactions, previews off, redraws after edits and deletions, replies, read marks and
// the held replies.
#include <QDir>
#include <QFile>
#include <QImage>

#include "core/storage/reaction_queries.h"
#include "notifier_fixture.h"
#include "support/log_capture.h"

namespace ravok::notifications::test {
namespace {

// Each row gets a conversation of its own with the same five lines, so only type, unread count and
// language differ. The subtitle reaches the server inside the body, after a line break, and so the
// expected body is put together from both.
TEST_F(NotifierFixture, TitlesAndStackingOfDirectAndGroupToasts) {
  struct Case {
    const char* locale;
    QString type;
    // Sets how many of the newest lines the toast is about. Of a to e, 2 gives d and e, both
    // written out oldest first; 5 gives e alone and a count of the other four.
    int unread;
    QString title;
    QString body;
    std::optional<QString> subtitle;
  };
  const QList<Case> cases = {
      {"en", "direct", 1, "Ann", "e", std::nullopt},
      {"en", "direct", 2, "Ann", "d", QString("e")},
      {"en", "group", 5, "Crew", "Ann: e", QString("+4 more messages")},
      {"tr", "group", 5, "Crew", "Ann: e", QString("+4 mesaj daha")},
      {"tr", "group", 2, "Crew", "Bo: d", QString("Ann: e")},
  };
  // Stored with spaces around it and expected as "Ann", so the row also covers the trimming of
  // names on the way to the toast.
  name("ann", " Ann ");
  name("bo", "Bo");
  int n = 0;
  for (const Case& c : cases) {
    // The fixture's text callback looks the language up at each call, so the same notifier draws
    // the next toast in the new one.
    locale = c.locale;
    const QString id = QString("c%1").arg(++n);
    conversation(id, c.type, c.unread, "Crew");
    // Only the newest line is Ann's. A group toast with two unread must then name two people, "Bo:
    // d" above "Ann: e", which shows that the name is found per line.
    const QStringList senders{"bo", "bo", "bo", "bo", "ann"};
    for (int i = 0; i < 5; ++i) message(id + QString::number(i), id, senders[i], QString(QChar('a' + i)), 1000 + i);
    stored(id);
    const auto& drawn = server.last();
    EXPECT_EQ(drawn.summary, c.title) << n;
    EXPECT_EQ(drawn.body, c.subtitle ? c.body + "\n" + *c.subtitle : c.body) << n;
    // The reply answers the newest line.
    EXPECT_TRUE(drawn.actions.contains("inline-reply")) << n;
  }
}

// No group name is stored, which leaves NULL in the row, and the sender has no entry in the name
// directory. The title falls back to a general text and the sender to the first eight characters
// of the id: 0123456789ab becomes 01234567.
TEST_F(NotifierFixture, AGroupWithoutANameAndAnUnknownSender) {
  conversation("g", "group", 1);
  message("m", "g", "0123456789ab", "hi", 1000);
  stored("g");
  EXPECT_EQ(server.last().summary, "Group chat");
  EXPECT_EQ(server.last().body, "user 01234567: hi");
}

TEST_F(NotifierFixture, PreviewsOffDrawThePlaceholderWithTheReplyStill) {
  previews = false;
  conversation("c", "direct", 1);
  message("m", "c", "ann", "secret text", 1000);
  stored("c");
  EXPECT_EQ(server.last().summary, "New message");
  EXPECT_EQ(server.last().body, "Open app to read your message");
  EXPECT_TRUE(server.last().actions.contains("inline-reply"));
  EXPECT_FALSE(server.last().hints.contains("image-path"));
}

TEST_F(NotifierFixture, BlockedSendersAndReactionsAreWithheld) {
  conversation("c", "direct", 2);
  message("m1", "c", "bad", "no", 1000);
  message("m2", "c", "ann", "yes", 2000);
  sql("INSERT INTO blocked_users (user_id, blocked_at) VALUES ('bad', 1)");
  stored("c");
  EXPECT_EQ(server.last().body, "yes") << "a blocked message takes a window place and shows nothing";
  // Kept to check below that the toast taken down is the very one drawn here.
  const uint id = server.last().id;
  // Only the blocked sender's message left: the toast goes.
  sql("UPDATE messages SET deleted_by = 'sender' WHERE id = 'm2'");
  stored("c");
  EXPECT_EQ(server.closed, QList<uint>{id});
  const int draws = server.notified.size();
  // A reaction of a blocked person to an own message withholds too.
  conversation("r", "direct", 0);
  message("mine", "r", "me", "my words", 500);
  sql("INSERT INTO message_reactions (message_id, reactor_id, emoji, server_ts, reacted) "
      "VALUES ('mine', 'bad', '👍', 3000, 1)");
  // Row and waiting mark are the same as for Ann's reaction in the next test, which does draw a
  // toast. The block is what differs, so the missing draw comes from it and not from a half-made
  // reaction.
  await(database->run([](storage::Connection& c) { storage::markReactionWaiting(c, "mine", "bad", "👍"); }));
  await(notifier->afterChange("r", true));
  EXPECT_EQ(server.notified.size(), draws) << "nothing drawn for a blocked reaction";
}

TEST_F(NotifierFixture, AReactionLineHasNoReplyTargetUntilAMessageFollows) {
  conversation("c", "direct", 0);
  message("mine", "c", "me", "my words", 500);
  sql("INSERT INTO message_reactions (message_id, reactor_id, emoji, server_ts, reacted) "
      "VALUES ('mine', 'ann', '❤️', 3000, 1)");
  await(database->run([](storage::Connection& c) { storage::markReactionWaiting(c, "mine", "ann", "❤️"); }));
  name("ann", "Ann");
  await(notifier->afterChange("c", true));
  EXPECT_EQ(server.last().summary, "Ann");
  EXPECT_EQ(server.last().body, "Reacted ❤️ to \"my words\"");
  // The payload ends at the conversation: a reaction line has no message of the other person to
  // answer. Once a message follows, its id comes as a further part, as in act:reply:c:later.
  const QString noTarget = "act:reply:c";
  // With the inline reply listed, its payload is what a reply reports.
  QList<ToastActivation> seen;
  // Takes the activations into a list instead of handing them to the notifier, so the payload
  // itself can be compared and no reply is sent.
  gateway->initialize([&](ToastActivation a) -> QCoro::Task<void> {
    seen << a;
    co_return;
  });
  server.emitReplied(server.last().id, "x");
  // The reply signal comes back over the bus, so it is there only after the event loop has run;
  // the wait ends early once it has arrived.
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return !seen.isEmpty(); }, 5000));
  EXPECT_EQ(seen.last().payload, noTarget);
  clock.advance(Millis(10'000));
  message("later", "c", "ann", "and more", 4000);
  // The message helper writes no unread count, so the test raises it by hand. The waiting reaction
  // is still shown, as the line above the new message.
  sql("UPDATE conversations SET unread_count = 1 WHERE id = 'c'");
  stored("c");
  EXPECT_EQ(server.last().body, "Reacted ❤️ to \"my words\"\nand more");
  server.emitReplied(server.last().id, "y");
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return seen.size() == 2; }, 5000));
  EXPECT_EQ(seen.last().payload, "act:reply:c:later");
}

TEST_F(NotifierFixture, EditsAndDeletionsRedrawInPlaceAndTheLastOneTakesTheToastDown) {
  conversation("c", "group", 3, "Crew");
  name("ann", "Ann");
  for (int i = 0; i < 3; ++i) message(QString("m%1").arg(i), "c", "ann", QString("t%1").arg(i), 1000 + i);
  stored("c");
  const uint id = server.last().id;
  EXPECT_EQ(server.last().body, "Ann: t2\n+2 more messages");
  sql("UPDATE messages SET content = 'edited' WHERE id = 'm2'");
  // With false, a toast that is up is redrawn under its own id and without sound, and none is
  // started, as the end of this test shows. The reaction tests pass true, and there a first toast
  // is drawn.
  await(notifier->afterChange("c", false));
  EXPECT_EQ(server.last().replaces, id);
  EXPECT_TRUE(server.last().hints.value("suppress-sound").toBool());
  EXPECT_EQ(server.last().body, "Ann: edited\n+2 more messages");
  // The deleted m2 takes no place among the two unread, so t0 and t1 move up. Two lines fit in
  // full, where three were cut to the newest and a count.
  sql("UPDATE messages SET deleted_by = 'sender' WHERE id = 'm2'; UPDATE conversations SET unread_count = 2");
  await(notifier->afterChange("c", false));
  EXPECT_EQ(server.last().body, "Ann: t0\nAnn: t1");
  sql("UPDATE messages SET deleted_by = 'sender'; UPDATE conversations SET unread_count = 0");
  await(notifier->afterChange("c", false));
  EXPECT_EQ(server.closed, QList<uint>{id});
  // A redraw of a toast the user closed draws nothing.
  message("m9", "c", "ann", "new", 5000);
  sql("UPDATE conversations SET unread_count = 1");
  const int draws = server.notified.size();
  await(notifier->afterChange("c", false));
  EXPECT_EQ(server.notified.size(), draws);
}

TEST_F(NotifierFixture, TheSendersPictureIsShownWhenItsFileIsCached) {
  conversation("c", "direct", 1);
  message("m", "c", "ann", "hi", 1000);
  QImage face(64, 64, QImage::Format_RGB32);
  face.fill(Qt::blue);
  const QString folder = database->storageRoot() + "/avatars/user";
  QDir().mkpath(folder);
  // The format is named because the file name has no suffix from which Qt could tell it.
  ASSERT_TRUE(face.save(folder + "/ann", "JPEG"));
  stored("c");
  EXPECT_FALSE(server.last().hints.contains("image-path")) << "no stamp in the cache table: no picture";
  await(database->run([](storage::Connection& c) { storage::setAvatarCacheHash(c, "user", "ann", "s1"); }));
  stored("c");
  const QString round = server.last().hints.value("image-path").toString();
  ASSERT_TRUE(QFile::exists(round));
  // JPEG changes colours slightly, hence a bound and not an exact 255. The source's coordinates
  // end at 63, so a valid pixel at 64, 64 also shows that the toast's picture is larger than the
  // cached one.
  EXPECT_GT(QImage(round).pixelColor(64, 64).blue(), 200);
  // A new picture under the same name is drawn again, not taken from the last toast's.
  face.fill(Qt::red);
  ASSERT_TRUE(face.save(folder + "/ann", "JPEG"));
  stored("c");
  // The path stays the same, so comparing paths could not tell old from new. The file is loaded
  // again below and its colour checked.
  EXPECT_EQ(server.last().hints.value("image-path").toString(), round);
  EXPECT_GT(QImage(round).pixelColor(64, 64).red(), 200);
}

TEST_F(NotifierFixture, RepliesDropADeletedQuoteAndMarkOnlyADirectChatRead) {
  conversation("d", "direct", 1);
  conversation("g", "group", 1);
  message("old", "d", "ann", "older", 1000);
  message("q", "d", "ann", "quoted", 2000);
  message("gone", "d", "ann", "deleted", 3000);
  message("mine", "d", "me", "mine", 4000);
  sql("UPDATE messages SET deleted_by = 'sender' WHERE id = 'gone'");
  message("gm", "g", "ann", "in group", 1000);
  // Three replies cover the quote's cases: one still there, one deleted, which is sent without its
  // quote, and one in a group. The two direct replies each give a read mark up to 2000, since the
  // line at 3000 is deleted and the one at 4000 is the user's own.
  await(notifier->handleReply("d", "sure", QString("q")));
  await(notifier->handleReply("d", "and", QString("gone")));
  await(notifier->handleReply("g", "hey", QString("gm")));
  EXPECT_EQ(sent,
            (QList<SentReply>{{"d", "sure", QString("q")}, {"d", "and", std::nullopt}, {"g", "hey", QString("gm")}}));
  // The read mark names the newest message of the other person that is not deleted.
  EXPECT_EQ(reads, (QList<QPair<QString, qint64>>{{"d", 2000}, {"d", 2000}}));
  // With receipts off the reply still goes out, but the list of read marks stays at two.
  receipts = false;
  await(notifier->handleReply("d", "quiet", std::nullopt));
  EXPECT_EQ(reads.size(), 2);
}

// A reply from a toast reads the direct chat on this device too, read receipts on or off: its
// unread count (the list's badge) goes; a group's and a chat whose reply failed keep theirs.
TEST_F(NotifierFixture, ARepliedDirectChatHasNoUnreadCountLeft) {
  const auto unread = [this](const QString& id) {
    return await(database->run([id](storage::Connection& c) {
      return c.selectFirst(
          "SELECT unread_count FROM conversations WHERE id = ?", [](const storage::Row& r) { return r.value<int>(0); },
          id);
    }));
  };
  conversation("d", "direct", 3);
  conversation("off", "direct", 2);
  conversation("g", "group", 4);
  conversation("failed", "direct", 1);
  message("m", "d", "ann", "hello", 1000);
  await(notifier->handleReply("d", "hi", QString("m")));
  EXPECT_EQ(unread("d"), 0);
  receipts = false;
  // This chat holds no message at all, so clearing the count needs neither a quote nor a line to
  // mark as read.
  await(notifier->handleReply("off", "hi", std::nullopt));
  EXPECT_EQ(unread("off"), 0);
  await(notifier->handleReply("g", "hi", std::nullopt));
  EXPECT_EQ(unread("g"), 4);
  sendOk = false;
  await(notifier->handleReply("failed", "hi", std::nullopt));
  EXPECT_EQ(unread("failed"), 1);
}

TEST_F(NotifierFixture, FailedRepliesAreHeldUpToThirtyTwoAndForgottenAtSignOut) {
  conversation("d", "direct", 1);
  sendOk = false;
  // Each failure takes one new id, so reply r1 is held as retry-1 and r33 as retry-33. With room
  // for 32, the last one pushes out the oldest.
  for (int i = 1; i <= 33; ++i) await(notifier->handleReply("d", QString("r%1").arg(i), std::nullopt));
  EXPECT_EQ(notifier->heldReplies(), 32);
  EXPECT_EQ(server.last().summary, "Couldn't send");
  EXPECT_EQ(server.last().body, "r33");
  EXPECT_EQ(server.last().actionKeys(), (QStringList{"default", "act:retry:retry-33"}));
  EXPECT_TRUE(reads.isEmpty());
  sendOk = true;
  await(notifier->handleRetry("retry-1"));  // the 33rd pushed the first out
  EXPECT_TRUE(sent.isEmpty());
  await(notifier->handleRetry("retry-2"));
  EXPECT_EQ(sent, (QList<SentReply>{{"d", "r2", std::nullopt}}));
  EXPECT_EQ(notifier->heldReplies(), 31);
  EXPECT_TRUE(reads.isEmpty()) << "a retry sends no read mark";
  // A second failure holds it again under a new id.
  sendOk = false;
  // The retry takes r3 out of the 31 held and the failure puts it back, so the number stays 31.
  // The new id is the 34th handed out, and the new toast's button must carry it.
  await(notifier->handleRetry("retry-3"));
  EXPECT_EQ(notifier->heldReplies(), 31);
  EXPECT_EQ(server.last().body, "r3");
  EXPECT_EQ(server.last().actionKeys().last(), "act:retry:retry-34");
  notifier->forgetAccount();
  sendOk = true;
  // Sending works again here, so an unchanged list of sent replies can only mean that nothing was
  // found under this id.
  await(notifier->handleRetry("retry-34"));
  EXPECT_EQ(sent.size(), 1) << "nothing held after sign-out";
}

}  // namespace
}  // namespace ravok::notifications::test
