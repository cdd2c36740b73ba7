// Blocks over the real block list and a loopback service: "Block" asks first and "Unblock" does
// not; a refusal shows its line and changes nothing; a block ends a call with that person by its
// state; the banner, the watch and the blocked users page follow blocks made on another device;
// the page lists the newest block first and says so when nobody is blocked.

#include "features/people/block_flow.h"

#include "features/people/blocked_users.h"
#include "profile_fakes.h"
#include "support/model_checker.h"

namespace ravok::people::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

// Drives the block functions and the models built on them against one block list whose service
// runs in the same process and logs each request. A test sets the scripted answers first
// (confirmAnswer, refuse, the call's state), starts a flow, then reads three places: the list
// itself, the request log and the overlay log. Flows that return a task are awaited; those started
// from a row, a banner or the page return nothing, so the tests poll the list or the model until
// the change lands.
struct BlockFlowTest : PeopleScreen, ::testing::Test {
  // The pointers are borrowed from the fixture, so the result must not outlive it. A default
  // PeopleServices, as used elsewhere here, stands for an app part without a block list.
  PeopleServices services() {
    PeopleServices s;
    s.blocks = blocks.list.get();
    s.call = &call;
    return s;
  }
  QStringList blocked() const {
    QStringList ids;
    for (const sync::BlockedPerson& person : blocks.list->people()) ids << person.userId;
    return ids;
  }

  // Takes the clock of the PeopleScreen base, which is built before any member; moving that clock
  // later separates two blocks in time.
  BlockStage blocks{stage.clock};
  FakeCall call;
  QObject view;
};

TEST_F(BlockFlowTest, BlockAsksFirstAndUnblockDoesNot) {
  EXPECT_FALSE(blockRowAction(env, PeopleServices{}, &view, "Ada", "u-ada", std::nullopt)) << "no block list";

  // The action is chosen from what the list holds at this moment: u-ada is not in it yet, so this
  // call gives "Block", and the same call after the block gives "Unblock".
  std::optional<design::RowAction> block = blockRowAction(env, services(), &view, "Ada", "u-ada", "ada");
  ASSERT_TRUE(block);
  EXPECT_EQ(block->label, "Block");
  EXPECT_EQ(block->key, "row-block");
  EXPECT_TRUE(block->destructive);

  overlays.confirmAnswer = false;
  EXPECT_FALSE(await(confirmAndBlock(env, services(), &view, "Ada", "u-ada", "ada")));
  EXPECT_EQ(overlays.lastConfirm.title, "Block Ada?");
  EXPECT_EQ(overlays.lastConfirm.confirmKey, "block-confirm");
  EXPECT_TRUE(overlays.lastConfirm.destructive);
  EXPECT_TRUE(blocks.requests.isEmpty()) << "declined: nothing is sent";

  overlays.confirmAnswer = true;
  EXPECT_TRUE(await(confirmAndBlock(env, services(), &view, "Ada", "u-ada", "ada")));
  EXPECT_EQ(blocks.requests, QStringList{"PUT /v1/users/me/blocks/u-ada"});
  EXPECT_EQ(blocked(), QStringList{"u-ada"});
  EXPECT_EQ(blocks.list->people().first().username, "ada");

  std::optional<design::RowAction> unblock = blockRowAction(env, services(), &view, "Ada", "u-ada", "ada");
  ASSERT_TRUE(unblock);
  EXPECT_EQ(unblock->label, "Unblock");
  EXPECT_EQ(unblock->key, "row-unblock");
  EXPECT_FALSE(unblock->destructive);
  // The questions asked above may already be in the log, so the unblock is judged by the count not
  // growing, not by an empty log.
  const qsizetype confirms = overlays.calls.filter("confirm").size();
  // onSelected gives nothing to await, so the end of the unblock is seen by polling the list.
  unblock->onSelected();
  ASSERT_TRUE(waitUntil([&] { return blocked().isEmpty(); }));
  EXPECT_EQ(overlays.calls.filter("confirm").size(), confirms) << "no question before an unblock";
  EXPECT_EQ(blocks.requests.last(), "DELETE /v1/users/me/blocks/u-ada");
  EXPECT_TRUE(overlays.calls.filter("toast").isEmpty()) << "neither shows a success toast";
}

TEST_F(BlockFlowTest, RefusalsShowTheirLineAndChangeNothing) {
  EXPECT_FALSE(await(blockPerson(env, services(), &view, nullptr, "u-me", std::nullopt)));
  EXPECT_EQ(overlays.calls.last(), "toast You can't block yourself. failure");
  EXPECT_TRUE(blocked().isEmpty());

  // Blocked while the service still accepts, so that the refused unblock has a row it could
  // wrongly remove.
  ASSERT_TRUE(await(blockPerson(env, services(), &view, nullptr, "u-ada", std::nullopt)));
  blocks.refuse = true;
  EXPECT_FALSE(await(unblockPerson(env, services(), &view, "u-ada")));
  EXPECT_EQ(overlays.calls.last(), "toast You can't do that here. failure");
  EXPECT_EQ(blocked(), QStringList{"u-ada"}) << "still blocked";

  // A view gone by the time the refusal comes shows nothing.
  const qsizetype toasts = overlays.calls.size();
  // Held by a pointer of its own so that it can die in the middle of the flow, unlike the
  // fixture's view, which lives through the test.
  auto gone = std::make_unique<QObject>();
  // A QCoro task starts running when it is called, so the request is under way before the view is
  // destroyed; the refusal can only be read once await runs the event loop. The service still
  // refuses from above.
  QCoro::Task<bool> refused = blockPerson(env, services(), gone.get(), nullptr, "u-bo", std::nullopt);
  gone.reset();
  EXPECT_FALSE(await(std::move(refused)));
  EXPECT_EQ(overlays.calls.size(), toasts);
}

TEST_F(BlockFlowTest, ABlockEndsTheCallWithThatPersonByItsState) {
  using calls::CallState;
  // The verb depends on the state, and the peer must match: ringing out is cancelled, ringing in
  // declined, connecting and active hung up. An active call with u-bo, and a call that is idle or
  // ended, must be left alone, written as an empty string.
  const struct {
    CallState state;
    const char* peer;
    const char* ended;
  } cases[] = {
      {CallState::outgoingRinging, "u-ada", "cancel"},
      {CallState::incomingRinging, "u-ada", "decline"},
      {CallState::connecting, "u-ada", "hang up"},
      {CallState::active, "u-ada", "hang up"},
      {CallState::active, "u-bo", ""},
      {CallState::idle, "u-ada", ""},
      {CallState::ended, "u-ada", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.state));
    call.state = c.state;
    call.peer = QString::fromLatin1(c.peer);
    call.ended.clear();
    endCallWith(&call, "u-ada");
    // Joined before comparing, so a second verb would show as "hang up,hang up" and fail the row.
    EXPECT_EQ(call.ended.join(','), c.ended);
  }
  // Through the block itself; a refused block ends nothing.
  call.state = CallState::active;
  // The active call is with the very person being blocked, so the refusal alone can be what keeps
  // it running.
  call.peer = "u-me";
  call.ended.clear();
  EXPECT_FALSE(await(blockPerson(env, services(), &view, nullptr, "u-me", std::nullopt)));
  EXPECT_TRUE(call.ended.isEmpty());
  call.peer = "u-ada";
  EXPECT_TRUE(await(blockPerson(env, services(), &view, nullptr, "u-ada", std::nullopt)));
  EXPECT_EQ(call.ended, QStringList{"hang up"});
}

TEST_F(BlockFlowTest, TheBannerAndTheWatchFollowABlockFromAnotherDevice) {
  BlockedBannerModel banner(env, services(), "u-bo", true);
  QStringList built;
  // The builder calls back inside its constructor, so the list it fills must exist before it;
  // declared earlier, it also outlives the builder.
  BlockedBuilder watch(blocks.list.get(), "u-bo", [&](const std::optional<sync::BlockedPerson>& person) {
    // Keeps two cases apart: "none" is no block at all, "-" would be a block stored without a
    // username.
    built << (person ? person->username.value_or("-") : QStringLiteral("none"));
  });
  int changes = 0;
  // Connected after the first build, so the count holds later changes alone.
  QObject::connect(&watch, &BlockedBuilder::changed, [&] { ++changes; });
  EXPECT_EQ(built, QStringList{"none"}) << "built at once";
  EXPECT_FALSE(banner.blocked());

  blocks.blockedElsewhere("u-bo", "bora");
  EXPECT_TRUE(banner.blocked());
  EXPECT_TRUE(watch.blocked());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(banner.line(), "You blocked @bora.");
  blocks.blockedElsewhere("u-cy", std::nullopt);
  EXPECT_EQ(changes, 1) << "someone else's block changes nothing here";
  EXPECT_EQ(built, (QStringList{"none", "bora"}));

  // Goes through the service like a menu unblock, hence the wait. The watch needs no wait of its
  // own, since it follows the same list.
  banner.unblock();
  ASSERT_TRUE(waitUntil([&] { return !banner.blocked(); }));
  EXPECT_FALSE(watch.blocked());

  // u-cy was blocked above without a username, so the line has no handle to show and falls back to
  // plain words.
  BlockedBannerModel unnamed(env, services(), "u-cy", false);
  EXPECT_EQ(unnamed.line(), "You blocked this person.");
  int calls = 0;
  BlockedBuilder nobody(blocks.list.get(), "", [&](const std::optional<sync::BlockedPerson>&) { ++calls; });
  blocks.blockedElsewhere("u-dan", std::nullopt);
  EXPECT_FALSE(nobody.blocked());
  EXPECT_EQ(calls, 1) << "an empty id: built once, never followed";
}

TEST_F(BlockFlowTest, ThePageListsTheNewestBlockFirstAndSaysWhenNobodyIs) {
  BlockedUsersBodyModel empty(env, PeopleServices{});
  EXPECT_FALSE(empty.listed()) << "without a block list only the explanation shows";

  ASSERT_TRUE(await(blockPerson(env, services(), &view, nullptr, "u-ada", "ada")));
  stage.clock.advance(Millis(60'000));
  blocks.blockedElsewhere("u-bo", "bora");
  // Served with the older block first, a day apart, so a page that kept this order would put u-ada
  // on top and fail.
  blocks.served =
      QJsonArray{QJsonObject{{"user_id", "u-ada"}, {"username", "ada"}, {"blocked_at", "2023-01-01T00:00:00Z"}},
                 QJsonObject{{"user_id", "u-bo"}, {"username", "bora"}, {"blocked_at", "2023-01-02T00:00:00Z"}}};
  BlockedUsersBodyModel body(env, services());
  // Attached before the unblocks so that it is there while both rows are removed; declared after
  // the body, it goes before the model it checks.
  ravok::test::ModelChecker check(body.people());
  ASSERT_TRUE(body.listed());
  ASSERT_EQ(body.people()->rowCount(), 2);
  EXPECT_EQ(body.people()->people().at(0).userId, "u-bo") << "newest first";
  EXPECT_FALSE(body.empty());

  body.unblock("u-bo");
  ASSERT_TRUE(waitUntil([&] { return body.people()->rowCount() == 1; }));
  body.unblock("u-ada");
  ASSERT_TRUE(waitUntil([&] { return body.empty(); }));
}

}  // namespace
}  // namespace ravok::people::test
