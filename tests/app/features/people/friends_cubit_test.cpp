// FriendsCubit on a real store: when the lists are trustworthy, one verb per person, the refusal
// lines, the generic not-found that waits for a pull, and results a sign-out or a close drops.

#include "features/people/friends_cubit.h"
#include "people_fakes.h"

namespace ravok::people::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

// Runs FriendsCubit between a real database and two fakes: FakeVerbs logs each verb and can hold
// it at a gate or fail it, FakeSync plays the pull. Stored rows reach the state some time after
// they are written, so tests poll for them, while a verb marks its person pending before its call
// returns. sync.settle() ends the first pull and sync.stop() ends the session; the free settle()
// merely lets queued work run. Which of these comes before make() decides what a new holder starts
// with.
struct FriendsCubitTest : storage::test::DatabaseTest {
  // The call's result is dropped; it is made so that db is there before make() or a test
  // dereferences it.
  FriendsCubitTest() { storage::test::DatabaseTest::database(); }
  FriendsCubit& make() {
    cubit = std::make_unique<FriendsCubit>(*db, verbs, sync);
    return *cubit;
  }
  // True once both tables have been read, even if they are empty. That is weaker than loaded(),
  // which for empty tables also wants the first pull.
  bool delivered() {
    return waitUntil([&] { return cubit->state().friendsLoaded && cubit->state().requestsLoaded; });
  }
  // Gives a verb without a refusal a text of its own, so it cannot be mistaken for a refusal whose
  // line came out empty.
  QString line(const std::optional<LineChoice>& choice) {
    return choice ? choice->line(l10n::AppLocalizations::lookup("en")) : QStringLiteral("<none>");
  }

  FakeVerbs verbs;
  FakeSync sync;
  std::unique_ptr<FriendsCubit> cubit;
};

// Three cases pin down loaded(): empty tables before the pull are not loaded, empty tables after
// it are, and a single stored row is enough without a pull.
TEST_F(FriendsCubitTest, EmptyTablesWaitForTheFirstPullStoredRowsShowAtOnce) {
  make();
  ASSERT_TRUE(delivered());
  EXPECT_FALSE(cubit->state().loaded()) << "empty before the first pull: no empty state yet";
  EXPECT_FALSE(cubit->state().synced);
  sync.settle();
  ASSERT_TRUE(waitUntil([&] { return cubit->state().synced; }));
  EXPECT_TRUE(cubit->state().loaded());
  EXPECT_TRUE(cubit->state().isEmpty());

  // A holder made after the pull is synced from the start.
  FriendsCubit later(*db, verbs, sync);
  // Read without a wait: a holder that took the flag from a later signal would fail here.
  EXPECT_TRUE(later.state().synced);
  ASSERT_TRUE(waitUntil([&] { return later.state().loaded(); }));

  // One stored request makes a holder loaded before any pull.
  sync.stop();
  storeFriends(*db, {}, {{"ada", "ada", "in"}});
  FriendsCubit fresh(*db, verbs, sync);
  ASSERT_TRUE(waitUntil([&] { return fresh.state().loaded(); }));
  EXPECT_FALSE(fresh.state().synced);
  ASSERT_EQ(fresh.state().incoming.size(), 1u);
  EXPECT_TRUE(fresh.state().outgoing.empty());
}

TEST_F(FriendsCubitTest, RequestsSplitByDirectionNewestFirst) {
  // Friends are given out of order, so sorting by username has to happen on the way to the state.
  // Of the four requests three are listed: cem and eve as incoming, dan as outgoing; fay's
  // direction is neither "in" nor "out", so fay appears in neither list.
  storeFriends(*db, {{"bo", "bo"}, {"ada", "ada"}},
               {{"cem", "cem", "in"}, {"dan", "dan", "out"}, {"eve", "eve", "in"}, {"fay", "fay", "sideways"}});
  make();
  ASSERT_TRUE(waitUntil([&] { return cubit->state().loaded(); }));
  const FriendsState& s = cubit->state();
  ASSERT_EQ(s.friends.size(), 2u);
  EXPECT_EQ(s.friends[0].userId, "ada") << "by username";
  ASSERT_EQ(s.incoming.size(), 2u);
  EXPECT_EQ(s.incoming[0].userId, "cem") << "newest first";
  EXPECT_EQ(s.incoming[1].userId, "eve");
  ASSERT_EQ(s.outgoing.size(), 1u);
  EXPECT_TRUE(s.isFriend("bo"));
  EXPECT_FALSE(s.isFriend("cem"));
}

TEST_F(FriendsCubitTest, OneVerbPerPersonWhileOthersRun) {
  sync.settle();
  make();
  verbs.gate.emplace();
  // The task runs up to the gate before accept returns, which is why the next line finds ada
  // pending without a wait.
  auto first = cubit->accept("ada");
  EXPECT_TRUE(cubit->state().pending.contains("ada"));
  // Awaited while the gate is still closed: had this second verb reached the fake, the await could
  // not finish.
  EXPECT_EQ(line(await(cubit->accept("ada"))), "<none>");
  // The hold is on the person, not on the verb, so a different verb for ada is dropped too.
  EXPECT_EQ(line(await(cubit->unfriend("ada"))), "<none>");
  EXPECT_EQ(verbs.calls, QStringList{"accept ada"}) << "the later verbs for ada called nothing";
  auto other = cubit->decline("bo");
  EXPECT_EQ(verbs.calls, (QStringList{"accept ada", "decline bo"}));
  verbs.gate->complete();
  EXPECT_EQ(line(await(std::move(first))), "<none>");
  await(std::move(other));
  EXPECT_TRUE(cubit->state().pending.isEmpty());
  // One for ada's accept and one for bo's decline; the two dropped verbs ask for nothing.
  EXPECT_EQ(sync.refreshes, 2) << "each success asks for a pull";
}

TEST_F(FriendsCubitTest, RefusalsTravelInTheStateAndBackToTheCaller) {
  sync.settle();
  make();
  struct Case {
    std::exception_ptr error;
    const char* line;
  };
  // The line is chosen by the error's code, and for FRIENDS_LIMIT_REACHED also by its body:
  // "whose" set to "theirs" speaks of their list, no body of your own. An unknown code and an
  // error that is no API error share the general line.
  const Case cases[] = {
      {apiError(403, "PEER_BLOCKED"), "You blocked this person."},
      {apiError(409, "FRIENDS_LIMIT_REACHED", R"({"whose":"theirs"})"),
       "Their friends list is full, so this request can't be accepted right now."},
      {apiError(409, "FRIENDS_LIMIT_REACHED"), "Your friends list is full (1,000 friends max)."},
      {apiError(409, "FRIEND_OUTBOUND_FULL"), "You have 50 pending requests. Cancel some to send more."},
      {apiError(429, "FRIEND_RATE_LIMITED"), "You've sent a lot of friend requests today \u2014 try again tomorrow."},
      {apiError(400, "SELF_FRIEND"), "That's you."},
      {apiError(400, "PERSON_ONLY"), "Bots can't be friends."},
      {apiError(400, "SOMETHING_NEW"), "Something went wrong. Try again."},
      {std::make_exception_ptr(std::runtime_error("offline")), "Something went wrong. Try again."},
  };
  for (const Case& c : cases) {
    verbs.failure = c.error;
    const std::optional<LineChoice> refusal = await(cubit->unfriend("ada"));
    EXPECT_EQ(line(refusal), QString::fromUtf8(c.line));
    EXPECT_EQ(cubit->state().actionError, refusal);
    EXPECT_FALSE(cubit->state().pending.contains("ada"));
    // Worded in the language shown when it is read.
    EXPECT_FALSE(refusal->line(l10n::AppLocalizations::lookup("tr")).isEmpty());
    // Cleared in each round so that an error left from one case cannot pass for the next one's.
    cubit->clearActionError();
    EXPECT_FALSE(cubit->state().actionError);
  }
  EXPECT_EQ(sync.refreshes, 0) << "a refusal pulls nothing";

  int changes = 0;
  QObject::connect(cubit.get(), &StateHolderBase::stateChanged, [&] { ++changes; });
  cubit->clearActionError();
  EXPECT_EQ(changes, 0) << "nothing to clear";
}

TEST_F(FriendsCubitTest, AGoneRequestWaitsForAPullAndSaysNothing) {
  sync.settle();
  make();
  Completer<void> pull;
  sync.onRefresh = [pull]() -> QCoro::Task<void> {
    // Captures live in the lambda object, not in the coroutine's frame. The local copy keeps the
    // completer valid while the task is suspended, and it shares its state with the outer one, so
    // pull.complete() ends this wait.
    Completer<void> wait = pull;
    co_await wait.wait();
  };
  verbs.failure = apiError(404, "NOT_FOUND");
  auto decline = cubit->decline("ada");
  // Lets the decline fail, ask for the pull and stop inside it. Without this the pending check
  // could pass before the failure was even handled.
  settle();
  EXPECT_TRUE(cubit->state().pending.contains("ada")) << "held until the pull ends";
  pull.complete();
  EXPECT_EQ(line(await(std::move(decline))), "<none>");
  EXPECT_FALSE(cubit->state().pending.contains("ada"));
  EXPECT_FALSE(cubit->state().actionError);
  EXPECT_EQ(sync.refreshes, 1);

  // A 404 with another code is a refusal like any other.
  verbs.failure = apiError(404, "USER_NOT_FOUND");
  // That this reaches the verb at all also shows ada was released after the pull.
  EXPECT_EQ(line(await(cubit->decline("ada"))), "Something went wrong. Try again.");
}

TEST_F(FriendsCubitTest, SendingNeverSetsTheStateAndNamesAnUnknownName) {
  sync.settle();
  make();
  EXPECT_EQ(line(await(cubit->sendRequest(" @Ada "))), "<none>");
  // One space comes from the log's own format and one from the typed name.
  EXPECT_EQ(verbs.calls, QStringList{"send  @Ada "}) << "sent as typed: the client trims it";
  EXPECT_EQ(sync.refreshes, 1);
  verbs.failure = apiError(404, "NOT_FOUND");
  // The same 404 that makes a decline pull quietly is an answer here: the name does not exist, and
  // the sender has to hear it.
  EXPECT_EQ(line(await(cubit->sendRequest("nobody"))), "No one by that name.");
  verbs.failure = apiError(400, "SELF_FRIEND");
  EXPECT_EQ(line(await(cubit->sendRequestById("me"))), "That's you.");
  verbs.failure = std::make_exception_ptr(std::runtime_error("offline"));
  EXPECT_EQ(line(await(cubit->sendRequest("ada"))), "Something went wrong. Try again.");
  // The refusals above went back to the caller alone. Put in the state as well, they would also be
  // shown by whatever reads actionError.
  EXPECT_FALSE(cubit->state().actionError);
  EXPECT_TRUE(cubit->state().pending.isEmpty());
}

TEST_F(FriendsCubitTest, ASignOutDropsTheWaitItOvertookAndACloseDropsALateVerb) {
  make();
  ASSERT_TRUE(delivered());
  sync.stop();  // signed out while waiting for the first pull
  EXPECT_FALSE(cubit->state().synced);
  sync.settle();
  // Gives the old wait time to wake up and write; checking at once would pass even if it did so
  // later.
  settle();
  EXPECT_FALSE(cubit->state().synced) << "the wait of the old session wrote nothing";
  // The next landing of an empty state waits again, and this time for the running session.
  storeFriends(*db, {{"ada", "ada"}});
  // A list with a friend in it is loaded as it stands, so its landing starts no new wait and
  // synced stays false.
  ASSERT_TRUE(waitUntil([&] { return cubit->state().friends.size() == 1; }));
  EXPECT_FALSE(cubit->state().synced);
  // Emptying the tables is the landing that waits again; the running session's pull has already
  // ended, so synced follows.
  storeFriends(*db, {});
  ASSERT_TRUE(waitUntil([&] { return cubit->state().synced; }));

  verbs.gate.emplace();
  // The order matters: the accept marks ada pending, the close comes while it hangs at the gate,
  // and then the failure arrives. Before the close it would have released ada and set actionError.
  auto late = cubit->accept("ada");
  cubit->close();
  verbs.failure = apiError(403, "PEER_BLOCKED");
  verbs.gate->complete();
  // Awaited although its result is ignored, so the coroutine has ended before the fixture takes
  // the cubit apart.
  await(std::move(late));
  EXPECT_TRUE(cubit->state().pending.contains("ada")) << "a closed holder changes no state";
  EXPECT_FALSE(cubit->state().actionError);
}

}  // namespace
}  // namespace ravok::people::test
