/*
 * Checks the secret channel bloc from the outside, over a test database in a temporary directory
 * and fakes for sending, tokens, server reads, window state and the visible channel. A test first
 * seeds the database and sets the fakes, then builds the bloc, opens the channel, adds events and
 * compares the state, the stored rows or the recorded sends. The bloc and the test share one
 * database, so rows written by the helpers reach the bloc as outside changes. Where a result is
 * expected the tests wait for it; where nothing should happen they let pending database work run
 * out first and then check.
 */
#include <gtest/gtest.h>
#include <memory>

#include "app/features/servers/channel_chat_fakes.h"
#include "core/identity/user_label.h"
#include "core/storage/community_cache.h"
#include "core/storage/device_queries.h"
#include "core/storage/message_queries.h"
#include "features/servers/bloc/secret_channel_bloc.h"
#include "support/database_fixture.h"
#include "support/fake_chat_sends.h"
#include "support/fake_clock.h"
#include "support/fake_window_state_source.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::servers {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;
using storage::Connection;
using storage::Message;
using storage::MessagesCompanion;
using sync::MessageSendFailure;
using sync::MessageSendFailureReason;

// Base time in milliseconds for the message rows; the tests add small offsets to it, so the order
// of messages follows from the offsets.
constexpr qint64 kBase = 1'700'000'000'000;
const QString kChannel = QStringLiteral("sc1");
const QString kServer = QStringLiteral("s1");

// Leaves out the keys for empty names, so a member without them looks like a roster entry that has
// none, not one with blank text.
QJsonObject member(const QString& id, const QString& role, const QString& username = {}, const QString& name = {}) {
  QJsonObject o{{"user_id", id}, {"role", role}};
  if (!username.isEmpty()) o.insert("username", username);
  if (!name.isEmpty()) o.insert("display_name", name);
  return o;
}

class SecretChannelBlocTest : public ::testing::Test {
 protected:
  SecretChannelBlocTest() {
    // The channel counts as on screen from the start; a test that needs it elsewhere has to say so
    // through the fake.
    screen.viewing.insert(kChannel);
    // "ben" has neither username nor display name on purpose: he exercises the fallback label and
    // the missing handle.
    reads.members =
        QJsonArray{member("own", "owner", "olga", "Olga"), member("me", "member", "mel"), member("ben", "member")};
  }
  ~SecretChannelBlocTest() override {
    // The bloc works on the database, so it must be gone before the database closes.
    bloc.reset();
    await(database.close());
  }

  void make() {
    // Calling this again replaces the bloc but keeps the database and the fakes, with whatever
    // they hold by then.
    bloc = std::make_unique<SecretChannelBloc>(SecretChannelPorts{database, sends, tokens, reads, lifecycle, screen},
                                               kChannel, kServer);
  }
  // Readers and moderators are comma-separated user ids, as the cache stores them; unread is how
  // many times the mark is bumped.
  void cache(const QString& readers, const QString& moderators, int unread = 0) {
    auto body = [=](Connection& c) {
      storage::replaceServers(
          c, {storage::CachedServer{kServer, "member", QDateTime::fromMSecsSinceEpoch(kBase), "S", std::nullopt}});
      storage::replaceChannels(
          c, kServer,
          {storage::CachedChannel{kChannel, "secret", 0, "vault", std::nullopt, readers, 1, true, moderators}});
      // Runs after the channel row is written, in the same job. The false adds an unread message
      // without a mention.
      for (int i = 0; i < unread; ++i) storage::bumpSecretChannelUnread(c, kChannel, false);
    };
    await(database.run(std::move(body)));
  }
  void message(const QString& id, qint64 at, int status = 1, bool attachment = false) {
    auto body = [=](Connection& c) {
      // The attachment's bytes do not matter, only that there are some: a retry takes a different
      // path for a message that has them.
      c.insert(MessagesCompanion::insert(id, kChannel, "ben", "text " + id, 0, status,
                                         QDateTime::fromMSecsSinceEpoch(at), {},
                                         attachment ? std::optional(QByteArray("x")) : std::nullopt));
    };
    await(database.run(std::move(body)));
  }
  int unread() {
    // Reads the stored count, not the bloc's state, so it shows what was really written.
    auto read = [](Connection& c) { return storage::secretChannelUnread(c, kChannel).unread; };
    return await(database.run(std::move(read)));
  }
  bool exists(const QString& id) {
    auto read = [id](Connection& c) { return storage::messageById(c, id).has_value(); };
    return await(database.run(std::move(read)));
  }
  // Waits out work that gives no sign of its end. Each empty job queues behind those already
  // waiting, and as one answer may start the next read, a single round would not be enough. Used
  // before checking that something did not happen.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      auto nothing = [](Connection&) {};
      await(database.run(std::move(nothing)));
    }
  }
  const SecretChannelState& state() const { return bloc->state(); }
  void openChannel() {
    bloc->add(SecretChannelOpened{});
    // The thread and the roster load separately, so both are awaited. On a bloc that is already
    // open both conditions hold at once, and the wait proves nothing.
    ASSERT_TRUE(waitUntil([&] { return state().threadLoaded && state().ownerId.has_value(); }));
    settle();
  }

  // The directory and the clock come before the database, whose setup uses them; members are built
  // in this order.
  ravok::test::TempDir dir;
  // One hour after the base time, so the messages the tests write, at most 900 seconds after it,
  // lie in the past.
  ravok::test::FakeClock clock{kBase + 3'600'000};
  storage::AppDatabase database{storage::test::testDatabaseSetup(dir, clock)};
  chats::test::FakeSends sends;
  test::FakeTokens tokens;
  test::FakeServerReads reads;
  ravok::test::FakeWindowStateSource lifecycle;
  test::FakeOnScreen screen;
  std::unique_ptr<SecretChannelBloc> bloc;
};

// What opening reads, over a signed-in user or none, a cached channel or none, a moderator or not.
TEST_F(SecretChannelBlocTest, OpeningReadsTheChannelAsCached) {
  struct Case {
    bool signedIn, cached, moderator, predates;
    QStringList readers;
    bool moderates;
  };
  // The third case names "me" a moderator with nobody signed in, so moderates stays false. The
  // fourth has no cached channel: the readers are empty, yet names and owner still come from the
  // roster.
  const Case cases[] = {
      {true, true, true, false, {"own", "me", "ben"}, true},
      {true, true, false, true, {"own", "me", "ben"}, false},
      {false, true, true, false, {"own", "me", "ben"}, false},
      {true, false, false, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.signedIn << c.cached << c.moderator);
    // The cases share one database, so rows and marks of the case before must go first.
    auto wipe = [](Connection& db) {
      db.execute("DELETE FROM server_channels");
      db.execute("DELETE FROM servers");
      db.execute("DELETE FROM predate_conversations");
    };
    await(database.run(std::move(wipe)));
    if (c.cached) cache("own,me,ben", c.moderator ? "me" : "own", 3);
    if (c.predates) {
      auto mark = [](Connection& db) { storage::markConversationsPredateDevice(db, {kChannel}); };
      await(database.run(std::move(mark)));
    }
    tokens.userId = c.signedIn ? std::optional<QString>("me") : std::nullopt;
    make();
    openChannel();
    EXPECT_TRUE(state().ready);
    EXPECT_EQ(state().selfUserId, c.signedIn ? "me" : "");
    EXPECT_EQ(state().readers, c.readers);
    EXPECT_EQ(state().moderates, c.moderates);
    EXPECT_EQ(state().predatesDevice, c.predates);
    EXPECT_EQ(unread(), 0);
    EXPECT_EQ(state().names.value("own"), "Olga");
    // No name in the roster, so the label is made from the id.
    EXPECT_EQ(state().names.value("ben"), identity::shortUserLabel("ben"));
    EXPECT_EQ(state().handles.value("me"), "mel");
    EXPECT_FALSE(state().handles.contains("ben"));
    EXPECT_EQ(state().ownerId, std::optional<QString>("own"));
    // Two of the three cached ids are counted, also when nobody is signed in, so the one left out
    // is not simply the current user.
    EXPECT_EQ(state().readerCount(), c.readers.isEmpty() ? 0 : 2);
    // With "me" signed in, the names cover "own" and "ben"; of these only "own" has a username, so
    // one handle remains.
    if (c.signedIn && c.cached) {
      EXPECT_EQ(state().readerNames().keys().size(), 2);
      EXPECT_FALSE(state().readerNames().contains("me"));
      EXPECT_EQ(state().readerHandles(), (QHash<QString, QString>{{"own", "olga"}}));
    }
    // Ends this bloc before the next round wipes the tables under it.
    bloc.reset();
  }
}

TEST_F(SecretChannelBlocTest, AFailedRosterKeepsNamesAndACacheChangeRecomputesOnlyModerates) {
  cache("own,me,ben", "own");
  make();
  openChannel();
  EXPECT_FALSE(state().moderates);
  reads.failMembers = true;
  // Opened a second time on the same bloc, now with a failing roster; settle is used because the
  // earlier owner would satisfy openChannel's wait at once.
  bloc->add(SecretChannelOpened{});
  settle();
  EXPECT_EQ(state().names.value("own"), "Olga");
  EXPECT_EQ(state().ownerId, std::optional<QString>("own"));

  // The cache now names "me" a moderator and drops "ben" from the readers: only moderates follows.
  cache("own,me", "me");
  ASSERT_TRUE(waitUntil([&] { return state().moderates; }));
  EXPECT_EQ(state().readers, (QStringList{"own", "me", "ben"}));
}

TEST_F(SecretChannelBlocTest, ARevealDeeperThanTheWindowGrowsItAndIsFoundOnce) {
  cache("own,me,ben", "own");
  // Rows m0 to m559, one second apart. The first window holds 500, so the oldest 60 are outside
  // it, m9 among them. One transaction keeps the bloc from seeing partial fills.
  auto fill = [](Connection& db) {
    db.transaction([](Connection& c) {
      for (int i = 0; i < 560; ++i) {
        c.insert(MessagesCompanion::insert(QStringLiteral("m%1").arg(i), kChannel, "ben", "t", 0, 1,
                                           QDateTime::fromMSecsSinceEpoch(kBase + i * 1000)));
      }
    });
  };
  await(database.run(std::move(fill)));
  make();
  openChannel();
  EXPECT_EQ(state().messages.size(), 500u);

  bloc->add(SecretChannelRevealRequested{"nowhere"});
  // An id that does not exist is answered too, with found false, so a caller is not left waiting.
  ASSERT_TRUE(waitUntil([&] { return state().reveal.has_value(); }));
  EXPECT_FALSE(state().reveal->found);

  bloc->add(SecretChannelRevealRequested{"m9"});
  // Compares the id as well, because the answer for "nowhere" may still be in the state.
  ASSERT_TRUE(waitUntil([&] { return state().reveal && state().reveal->messageId == "m9"; }));
  EXPECT_TRUE(state().reveal->found);
  EXPECT_EQ(state().messages.size(), 560u);
  // At 900 seconds it is newer than m559 at 559. The grown window takes it in, and the new state
  // no longer carries the reveal, so the view would not jump again.
  message("late", kBase + 900'000);
  ASSERT_TRUE(waitUntil([&] { return state().messages.size() == 561; }));
  EXPECT_FALSE(state().reveal);
}

// Two retries of one failed text message send once; a successful one drops the failed row, a
// refused one keeps it and shows the error; a sent message or an unknown id is not resent.
TEST_F(SecretChannelBlocTest, RetriesOfATextMessage) {
  cache("own,me,ben", "own");
  message("failed", kBase + 1000, storage::kStatusFailed);
  message("sent", kBase + 2000, 1);
  make();
  openChannel();

  // Keeps the first send unanswered, so the second retry arrives while it is still under way.
  sends.hold.emplace();
  bloc->add(SecretChannelRetryRequested{"failed"});
  bloc->add(SecretChannelRetryRequested{"failed"});
  bloc->add(SecretChannelRetryRequested{"sent"});
  bloc->add(SecretChannelRetryRequested{"unknown"});
  ASSERT_TRUE(waitUntil([&] { return !sends.calls.isEmpty(); }));
  // The first call is there; this gives the other three requests time to send, if they were going
  // to.
  settle();
  EXPECT_EQ(sends.calls, QStringList{"send:text failed"});

  // Set before the release, because the held send takes its answer from here once it goes on.
  sends.next = MessageSendFailure::of(MessageSendFailureReason::unknown);
  sends.hold->complete();
  sends.hold.reset();
  ASSERT_TRUE(waitUntil([&] { return state().error.has_value(); }));
  EXPECT_TRUE(exists("failed"));

  sends.next = sync::MessageSendSuccess{};
  // The refusal ended the first attempt, so the same message may be sent again; that makes two
  // calls in all.
  bloc->add(SecretChannelRetryRequested{"failed"});
  ASSERT_TRUE(waitUntil([&] { return !exists("failed"); }));
  EXPECT_FALSE(state().error);
  EXPECT_EQ(sends.calls.size(), 2);
}

TEST_F(SecretChannelBlocTest, AttachmentsAndCompletions) {
  cache("own,me,ben", "own");
  message("file", kBase + 1000, storage::kStatusFailed, true);
  make();
  openChannel();

  // A throw and a refusal both answer false; a success answers true and clears the error.
  bool answer = true;
  sends.throwNext = true;
  // The answer starts as true, so seeing false proves that the completion ran.
  bloc->add(SecretChannelSendRequested{"a", std::nullopt, composer::SendCompletion([&](bool ok) { answer = ok; })});
  ASSERT_TRUE(waitUntil([&] { return !answer; }));
  sends.throwNext = false;
  sends.next = MessageSendFailure::of(MessageSendFailureReason::unknown);
  answer = true;
  bloc->add(SecretChannelEditRequested{Message{}, "b", composer::SendCompletion([&](bool ok) { answer = ok; })});
  ASSERT_TRUE(waitUntil([&] { return state().error.has_value(); }));
  EXPECT_FALSE(answer);
  sends.next = sync::MessageSendSuccess{};
  bloc->add(SecretChannelSendRequested{"c", std::nullopt, composer::SendCompletion([&](bool ok) { answer = ok; })});
  ASSERT_TRUE(waitUntil([&] { return answer && !state().error; }));

  // A cancelled upload is no error; another failure is; an attachment's retry goes to the pipeline.
  sends.next = MessageSendFailure::of(MessageSendFailureReason::cancelled);
  bloc->add(SecretChannelAttachmentRequested{"x", "f.png", "cap"});
  settle();
  EXPECT_FALSE(state().error);
  sends.next = MessageSendFailure::of(MessageSendFailureReason::unknown);
  bloc->add(SecretChannelRetryRequested{"file"});
  ASSERT_TRUE(waitUntil([&] { return state().error.has_value(); }));
  bloc->add(SecretChannelAttachmentCancelled{"file"});
  settle();
  // Skips the first three calls: the send that threw, the edit and the send that succeeded. The
  // retry goes by message id and does not appear as a text send.
  EXPECT_EQ(sends.calls.mid(3), (QStringList{"attach:f.png:cap", "retryAttachment:file", "cancel:file"}));
}

TEST_F(SecretChannelBlocTest, AnIdenticalReactionSnapshotEmitsNothing) {
  cache("own,me,ben", "own");
  make();
  openChannel();
  // Counted from here, so the emissions of opening are left out.
  int emissions = 0;
  QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [&] { ++emissions; });
  storage::ReactionsByMessage map;
  map.insert("m1", {storage::ReactionTally{"👍", {"a"}, std::nullopt, std::nullopt}});
  bloc->add(SecretChannelReactionsSeen{map});
  bloc->add(SecretChannelReactionsSeen{map});
  // Checked with no wait, so it also relies on the event being handled within add.
  EXPECT_EQ(emissions, 1);
}

// The unread mark is cleared when the window comes back into focus, or the channel comes on
// screen, while both hold; not otherwise.
TEST_F(SecretChannelBlocTest, TheUnreadMarkClearsOnlyWhileSeen) {
  cache("own,me,ben", "own");
  make();
  openChannel();
  auto bump = [](Connection& c) { storage::bumpSecretChannelUnread(c, kChannel, false); };

  // Hidden before the bump, so the mark has no moment in which it could be cleared.
  lifecycle.set(AppWindowState::hidden);
  await(database.run(bump));
  screen.show(kChannel, false);
  screen.show(kChannel, true);  // on screen, but the window is hidden
  settle();
  EXPECT_EQ(unread(), 1);

  lifecycle.set(AppWindowState::focused);
  ASSERT_TRUE(waitUntil([&] { return unread() == 0; }));

  // Focused and on screen, yet the mark is still there below: the clearing follows a change of
  // window or screen, not the bump.
  await(database.run(bump));
  screen.show(kChannel, false);
  lifecycle.set(AppWindowState::hidden);
  lifecycle.set(AppWindowState::focused);  // focused, but another channel shows
  settle();
  EXPECT_EQ(unread(), 1);
  // The window is already focused, so coming on screen is enough.
  screen.show(kChannel, true);
  ASSERT_TRUE(waitUntil([&] { return unread() == 0; }));
}

}  // namespace
}  // namespace ravok::servers
