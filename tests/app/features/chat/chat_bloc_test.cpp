/*
 * Runs ChatBloc against a real database in a temporary directory, with fakes for sending, the
 * screen, the read frames and the receipts setting. Tests write rows and add events, then look at
 * the state, the stored rows and what the fakes recorded. Since work passes through asynchronous
 * database jobs, each expectation follows a wait or a settle, and delays move only with the fake
 * clock.
 */
#include <gtest/gtest.h>
#include <memory>

#include "chat_fakes.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/message_queries.h"
#include "features/chat/chat_bloc.h"
#include "support/database_fixture.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::chats {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;
using storage::Connection;
using storage::ConversationsCompanion;
using storage::Message;
using storage::MessagesCompanion;
using sync::MessageSendFailure;
using sync::MessageSendFailureReason;
using test::FakeFrames;
using test::FakeReceipts;
using test::FakeScreen;
using test::FakeSends;

constexpr qint64 kBase = 1'700'000'000'000;
const QString kChat = QStringLiteral("c1");
const QString kPeer = QStringLiteral("peer");
const QString kMe = QStringLiteral("me");

// Each test stores its rows first and then calls make(), with load() added where a loaded thread
// is needed. The fakes are members declared before the holder, so they outlive it.
class ChatBlocTest : public ::testing::Test {
 protected:
  ChatBlocTest() { screen.viewing = kChat; }
  ~ChatBlocTest() override {
    // The holder goes before the database closes, because it refers to the database through its
    // ports.
    bloc.reset();
    await(database.close());
  }

  void make() {
    bloc = std::make_unique<ChatBloc>(ChatBlocPorts{database, sends, screen, frames, receipts, clock}, kChat);
  }

  // A group is stored with an empty participant id, a direct conversation with the peer's.
  void conversation(bool direct) {
    auto body = [direct](Connection& c) {
      c.insert(ConversationsCompanion::insert(kChat, direct ? kPeer : QString(), {}, {},
                                              direct ? QStringLiteral("direct") : QStringLiteral("group")));
      // Starting from 3 lets a test tell a reset to zero from a count that was never touched.
      c.execute("UPDATE conversations SET unread_count = 3 WHERE id = ?", kChat);
    };
    await(database.run(std::move(body)));
  }
  // The time is absolute milliseconds, so callers add their offset to kBase. The text is derived
  // from the id, which lets a test recognise a resent message, and any attachment bytes mark the
  // row as carrying a file.
  void message(const QString& id, const QString& sender, qint64 at, int status = 1, bool attachment = false) {
    auto body = [=](Connection& c) {
      c.insert(MessagesCompanion::insert(id, kChat, sender, "text " + id, 0, status, QDateTime::fromMSecsSinceEpoch(at),
                                         {}, attachment ? std::optional(QByteArray("x")) : std::nullopt));
    };
    await(database.run(std::move(body)));
  }
  int unread() {
    auto read = [](Connection& c) {
      return c.selectFirst(
          "SELECT unread_count FROM conversations WHERE id = ?", [](const storage::Row& r) { return r.value<int>(0); },
          kChat);
    };
    // A missing row gives -1, so a comparison with 0 can't pass just because the conversation
    // isn't there.
    return await(database.run(std::move(read))).value_or(-1);
  }
  bool exists(const QString& id) {
    auto read = [id](Connection& c) { return storage::messageById(c, id).has_value(); };
    return await(database.run(std::move(read)));
  }
  // Lets the holder's chains of database jobs run out: each round trip lets one more step run.
  void settle() {
    // Eight round trips are a bound, not a signal: a chain with more steps than that could still
    // be running afterwards. Use waitUntil where there is a condition to wait for.
    for (int i = 0; i < 8; ++i) {
      auto nothing = [](Connection&) {};
      await(database.run(std::move(nothing)));
    }
  }
  // Null until a ready state exists. Call it again after each event instead of keeping the
  // pointer, since the state may have been replaced.
  const ChatReady* ready() const { return bloc->state().ready(); }
  void load() {
    bloc->add(LoadMessages{});
    // A failed ASSERT here returns only from this helper, and the calling test goes on to its next
    // line.
    ASSERT_TRUE(waitUntil([&] { return ready() != nullptr; }));
    settle();
  }

  ravok::test::TempDir dir;
  // The clock starts an hour after kBase, so messages stamped seconds after kBase lie in the past.
  ravok::test::FakeClock clock{kBase + 3'600'000};
  storage::AppDatabase database{storage::test::testDatabaseSetup(dir, clock)};
  FakeSends sends;
  FakeScreen screen;
  FakeFrames frames;
  FakeReceipts receipts;
  std::unique_ptr<ChatBloc> bloc;
};

// Reconciliation over window state x on screen x receipts x kind: the unread count goes to zero
// only while the thread is seen in a focused window, and a "read" frame goes out only then, with
// receipts on, in a direct conversation, naming the peer's newest message.
TEST_F(ChatBlocTest, ReconcilesReadOnlyWhereItIsSeen) {
  struct Case {
    bool focused, onScreen, receiptsOn, direct;
    bool resets, frame;
  };
  // The rows change one condition at a time from the all-true case. Turning off receipts or using
  // a group stops the frame but not the reset, while losing focus or the screen stops both.
  const Case cases[] = {
      {true, true, true, true, true, true},      {true, true, false, true, true, false},
      {true, true, true, false, true, false},    {true, true, false, false, true, false},
      {false, true, true, true, false, false},   {true, false, true, true, false, false},
      {false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.focused << c.onScreen << c.receiptsOn << c.direct);
    auto wipe = [](Connection& db) {
      db.execute("DELETE FROM conversations");
      db.execute("DELETE FROM messages");
    };
    // The database lives through the whole loop, so the rows are cleared to give each case its own
    // count of 3 and its own messages.
    await(database.run(std::move(wipe)));
    frames.sent.clear();
    conversation(c.direct);
    message("p1", kPeer, kBase + 1000);
    message("p2", kPeer, kBase + 2000);
    message("m1", kMe, kBase + 3000);
    // Plain assignments publish nothing, so the previous case's holder, still alive until make()
    // replaces it, isn't woken by the new conditions.
    screen.focused = c.focused;
    screen.viewing = c.onScreen ? kChat : QStringLiteral("other");
    receipts.on = c.receiptsOn;
    make();
    bloc->add(ReconcileRead{});
    settle();
    EXPECT_EQ(unread() == 0, c.resets);
    ASSERT_EQ(frames.sent.size(), c.frame ? 1 : 0);
    if (c.frame) {
      // The newest row is the user's own m1 at +3000, yet the frame carries +2000, the time of p2.
      EXPECT_EQ(frames.sent.front(), qMakePair(kChat, kBase + 2000));
    }
  }
}

TEST_F(ChatBlocTest, ReadFramesNeverRepeatAndRetryAfterASocketFailure) {
  conversation(true);
  message("p1", kPeer, kBase + 1000);
  make();
  // The fake throws before recording. A time counted as sent despite the failure would never go
  // out on the next focus, which is what the following steps check.
  frames.down = true;
  bloc->add(ReconcileRead{});
  settle();
  EXPECT_TRUE(frames.sent.isEmpty());
  frames.down = false;
  // Focus alone has to start the reconciliation here, as no further event is added.
  screen.focus();
  settle();
  ASSERT_EQ(frames.sent.size(), 1);
  screen.focus();
  settle();
  EXPECT_EQ(frames.sent.size(), 1) << "same time again";
  message("p2", kPeer, kBase + 5000);
  // Leaving the conversation and coming back is the other trigger. It sends a second frame only
  // because p2 is newer than the time already sent.
  screen.show(QStringLiteral("other"));
  screen.show(kChat);
  settle();
  ASSERT_EQ(frames.sent.size(), 2);
  EXPECT_EQ(frames.sent.back().second, kBase + 5000);
}

// A new own message schedules nothing; a peer's message schedules one reconciliation 400 ms later.
TEST_F(ChatBlocTest, PeerMessagesScheduleAReconciliation) {
  conversation(true);
  message("p1", kPeer, kBase + 1000);
  make();
  load();
  // Loading has already sent the frame for p1, so the counts below start at 1.
  ASSERT_EQ(frames.sent.size(), 1);
  // Running the clock past the delay uses up a timer the first snapshot may have started, so the
  // pending counts that follow belong to the new messages alone.
  clock.advance(Millis(400));
  settle();
  message("m2", kMe, kBase + 9000);
  ASSERT_TRUE(waitUntil([&] { return ready()->messages.size() == 2; }));
  EXPECT_EQ(clock.pendingTimers(), 0);
  message("p3", kPeer, kBase + 10000);
  ASSERT_TRUE(waitUntil([&] { return ready()->messages.size() == 3; }));
  EXPECT_EQ(clock.pendingTimers(), 1);
  // Stopping at 399 ms and then adding 1 pins the delay exactly: nothing goes out early, and it
  // does go out at 400.
  clock.advance(Millis(399));
  settle();
  EXPECT_EQ(frames.sent.size(), 1);
  clock.advance(Millis(1));
  settle();
  ASSERT_EQ(frames.sent.size(), 2);
  EXPECT_EQ(frames.sent.back().second, kBase + 10000);
}

TEST_F(ChatBlocTest, LoadsAnEmptyConversationAndAMissingRowWithoutReadFrames) {
  make();  // no conversations row: facts stay unknown
  load();
  EXPECT_TRUE(ready()->messages.empty());
  message("p1", kPeer, kBase + 1000);
  ASSERT_TRUE(waitUntil([&] { return ready()->messages.size() == 1; }));
  // The peer's message reaches the list, but with the conversation's facts unknown no
  // reconciliation is scheduled, and the explicit one below sends nothing either.
  EXPECT_EQ(clock.pendingTimers(), 0);
  bloc->add(ReconcileRead{});
  settle();
  EXPECT_TRUE(frames.sent.isEmpty());
}

// LoadMessages is never added, so the ready state can only come from the refused send. The
// completer has to answer false as well, which tells the composer that the message was not taken.
TEST_F(ChatBlocTest, ARefusalBeforeTheFirstSnapshotIsReadyWithTheFailure) {
  make();
  sends.next = MessageSendFailure::of(MessageSendFailureReason::accountDeleted);
  Completer<bool> done;
  bloc->add(SendMessage{"hello", std::nullopt, done});
  ASSERT_TRUE(waitUntil([&] { return ready() != nullptr; }));
  EXPECT_TRUE(ready()->messages.empty());
  ASSERT_TRUE(ready()->failure);
  EXPECT_EQ(ready()->failure->reason, MessageSendFailureReason::accountDeleted);
  EXPECT_FALSE(await(done.wait()));
}

TEST_F(ChatBlocTest, FailuresAreOneShotAndCancelledAttachmentsReportNothing) {
  conversation(true);
  message("p1", kPeer, kBase + 1000);
  make();
  load();
  // A cancelled attachment was the user's choice, so neither the first send nor the retry may
  // leave a failure in the state.
  sends.next = MessageSendFailure::of(MessageSendFailureReason::cancelled);
  bloc->add(SendAttachment{"bytes", "a.png", ""});
  bloc->add(RetryAttachment{"x"});
  settle();
  EXPECT_FALSE(ready()->failure);
  sends.next = MessageSendFailure::of(MessageSendFailureReason::notChangeable);
  bloc->add(DeleteMessage{ready()->messages.front()});
  ASSERT_TRUE(waitUntil([&] { return ready()->failure.has_value(); }));
  receipts.set(false);  // a toggle keeps the failure
  EXPECT_TRUE(ready()->failure);
  EXPECT_FALSE(ready()->readReceipts);
  message("p2", kPeer, kBase + 2000);  // a snapshot drops it
  ASSERT_TRUE(waitUntil([&] { return ready()->messages.size() == 2; }));
  EXPECT_FALSE(ready()->failure);
}

TEST_F(ChatBlocTest, APipelineErrorCompletesTheComposerWithFalse) {
  make();
  sends.throwNext = true;
  Completer<bool> done;
  bloc->add(EditMessage{Message{}, "new", done});
  // Without a catch around the pipeline call this wait would have no answer, and the composer
  // would stay waiting on its edit.
  EXPECT_FALSE(await(done.wait()));
  EXPECT_EQ(ready(), nullptr);
}

// Retry guards: not failed, with an attachment, or already retrying do nothing; a successful retry
// removes the old row.
TEST_F(ChatBlocTest, RetriesAreGuarded) {
  conversation(true);
  message("sent", kMe, kBase + 1000, storage::kStatusSent);
  message("file", kMe, kBase + 2000, storage::kStatusFailed, true);
  message("failed", kMe, kBase + 3000, storage::kStatusFailed);
  make();
  load();
  // Three refusals in turn: a message that was sent, a failed one with an attachment, and an id
  // with no row. None may reach the sender.
  bloc->add(RetryMessage{"sent"});
  bloc->add(RetryMessage{"file"});
  bloc->add(RetryMessage{"missing"});
  settle();
  EXPECT_TRUE(sends.calls.isEmpty());

  // Holding the send keeps the first retry in flight, so the second one meets a message that is
  // already being retried. One recorded call shows that it was turned away.
  sends.hold.emplace();
  bloc->add(RetryMessage{"failed"});
  settle();
  bloc->add(RetryMessage{"failed"});
  settle();
  EXPECT_EQ(sends.calls, QStringList{"send:text failed"});
  sends.hold->complete();
  // The failed row goes only after the send is released, so a resend that fails has not already
  // lost it.
  ASSERT_TRUE(waitUntil([&] { return !exists("failed"); }));
}

// A resend still in flight when the holder closes is a sent message all the same: its failed row
// goes once the send answers, or the thread would show both after the next open.
TEST_F(ChatBlocTest, ARetrySentAfterCloseStillDropsTheFailedRow) {
  conversation(true);
  message("failed", kMe, kBase + 3000, storage::kStatusFailed);
  make();
  load();
  sends.hold.emplace();
  bloc->add(RetryMessage{"failed"});
  settle();
  ASSERT_EQ(sends.calls, QStringList{"send:text failed"});
  // Closing comes between the send's start and its answer, so the removal of the row can't depend
  // on the holder still accepting events.
  bloc->close();
  sends.hold->complete();
  ASSERT_TRUE(waitUntil([&] { return !exists("failed"); }));
}

TEST_F(ChatBlocTest, RevealsFoundGrownAndNotFound) {
  conversation(true);
  // The times rise with the index, so m559 is the newest and m0 the oldest. A first window of 500
  // reaches back to m60 and leaves m9 outside.
  for (int i = 0; i < 560; ++i) message(QStringLiteral("m%1").arg(i), kPeer, kBase + i);
  make();
  load();
  ASSERT_EQ(ready()->messages.size(), 500u);

  bloc->add(RevealMessage{"m559"});
  ASSERT_TRUE(waitUntil([&] { return ready()->reveal.has_value(); }));
  EXPECT_EQ(*ready()->reveal, (MessageReveal{"m559", true}));

  bloc->add(RevealMessage{"nowhere"});
  ASSERT_TRUE(waitUntil([&] { return ready()->reveal && ready()->reveal->messageId == "nowhere"; }));
  EXPECT_FALSE(ready()->reveal->found);

  bloc->add(RevealMessage{"m9"});  // depth 551: the window grows to 601
  ASSERT_TRUE(waitUntil([&] { return ready()->reveal && ready()->reveal->messageId == "m9"; }));
  EXPECT_TRUE(ready()->reveal->found);
  // The grown window of 601 exceeds what is stored, so all 560 messages are loaded.
  EXPECT_EQ(ready()->messages.size(), 560u);
  message("late", kPeer, kBase + 100'000);  // the next snapshot drops the reveal
  ASSERT_TRUE(waitUntil([&] { return ready()->messages.size() == 561; }));
  EXPECT_FALSE(ready()->reveal);
}

TEST_F(ChatBlocTest, ReactionsEmitOnlyOnChange) {
  conversation(true);
  message("p1", kPeer, kBase + 1000);
  make();
  load();
  int emissions = 0;
  QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [&] { ++emissions; });
  storage::ReactionsByMessage map;
  map.insert("p1", {storage::ReactionTally{"👍", {"a"}, std::nullopt, std::nullopt}});
  bloc->add(ReactionsSnapshot{map});
  // The second snapshot equals the first, so comparing contents must suppress it; the counter
  // stays at 1.
  bloc->add(ReactionsSnapshot{map});
  EXPECT_EQ(emissions, 1);
  EXPECT_EQ(ready()->reactions.value("p1").size(), 1u);
}

// Closing while a send waits: the answer completes the composer but no state follows, and the
// holder has let go of every stream.
TEST_F(ChatBlocTest, ClosingWhileAHandlerWaits) {
  conversation(true);
  make();
  load();
  sends.hold.emplace();
  sends.next = MessageSendFailure::of(MessageSendFailureReason::unknown);
  Completer<bool> done;
  bloc->add(SendMessage{"hi", std::nullopt, done});
  // An unchanged serial later shows that neither the late answer nor an event added after closing
  // produced a state.
  const quint64 before = bloc->state().serial;
  bloc->close();
  EXPECT_FALSE(screen.listened());
  sends.hold->complete();
  EXPECT_FALSE(await(done.wait()));
  EXPECT_EQ(bloc->state().serial, before);
  bloc->add(LoadMessages{});
  settle();
  EXPECT_EQ(bloc->state().serial, before);
}

}  // namespace
}  // namespace ravok::chats
