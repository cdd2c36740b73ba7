// The shell's small pieces: the build constants and the table lookup, the room-leaving step (both
// leaves at once, done when both are, failing after both) and whether the user is in a call or room.

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/app_shell.h"
#include "support/fake_room_holders.h"
#include "support/task_helpers.h"

namespace ravok::app {
namespace {

using lifecycle::CallSessionState;
using lifecycle::VoiceStatus;

TEST(AppConstantsTest, BlankBuiltInAddressesFallBackToTheLoopbackService) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "http://127.0.0.1:8080"},
      {"   ", "http://127.0.0.1:8080"},
      {" https://api.example.test ", "https://api.example.test"},
  };
  for (const auto& [builtIn, expected] : cases)
    EXPECT_EQ(AppConstants::resolveApiBaseUrl(QString::fromLatin1(builtIn)), QString::fromLatin1(expected)) << builtIn;
  EXPECT_TRUE(AppConstants::drawsOwnNotifications());
}

// The lookup takes both separators, "_" and "-", and keeps only the language: "en_GB" gives the
// "en" table. A language without a table throws instead of falling back to another one.
TEST(AppConstantsTest, TheTableFollowsTheLanguageWhateverTheRegion) {
  EXPECT_EQ(lookupAppLocalizations(QStringLiteral("en_GB")).localeName(), QStringLiteral("en"));
  EXPECT_EQ(lookupAppLocalizations(QStringLiteral("tr-TR")).localeName(), QStringLiteral("tr"));
  try {
    lookupAppLocalizations(QStringLiteral("de_DE"));
    // Reached only when the lookup returns normally; an exception of another type passes the catch
    // below and fails the test too.
    ADD_FAILURE() << "German has no table";
  } catch (const std::invalid_argument& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("de"))) << e.what();
  }
}

using ravok::test::FakeCall;
using ravok::test::FakeVoice;

// The call ends first here, so the step must still be pending after that and become ready only
// when the voice holder reports out.
TEST(RoomLeavingTest, BothLeavesStartAtOnceAndTheStepEndsWithTheLaterOne) {
  FakeVoice voice;
  voice.status = VoiceStatus::inChannel;
  FakeCall call;
  call.state = CallSessionState::active;
  // A QCoro task runs up to its first wait as soon as it is called, so both leaves can be counted
  // before anything awaits the step.
  QCoro::Task<void> step = leaveRoomsAndCall({&voice, &call});
  EXPECT_EQ(voice.leaves, 1);
  EXPECT_EQ(call.hangUps, 1) << "the hang-up does not wait for the room";
  call.set(CallSessionState::ended);
  EXPECT_FALSE(step.isReady());
  voice.set(VoiceStatus::out);
  EXPECT_TRUE(step.isReady());

  EXPECT_TRUE(leaveRoomsAndCall({}).isReady()) << "without holders there is nothing to leave";
}

// The room's refusal must neither stop the hang-up nor end the step early: the error is held back
// until the call has ended.
TEST(RoomLeavingTest, AFailedLeaveFailsTheStepOnceTheOtherHasEnded) {
  FakeVoice voice;
  voice.status = VoiceStatus::inChannel;
  voice.refuses = true;
  FakeCall call;
  call.state = CallSessionState::active;
  QCoro::Task<void> step = leaveRoomsAndCall({&voice, &call});
  EXPECT_EQ(call.hangUps, 1);
  EXPECT_FALSE(step.isReady());
  call.set(CallSessionState::ended);
  // An assertion, not an expectation, so that a step still pending is never awaited below.
  ASSERT_TRUE(step.isReady());
  // Awaiting the finished step is what brings the stored exception out.
  EXPECT_THROW(ravok::test::await(std::move(step)), std::runtime_error);
}

TEST(RoomLeavingTest, InCallOrRoom) {
  using C = CallSessionState;
  using V = VoiceStatus;
  // Either side is enough for true. Only idle and ended count as no call, and only out and closed
  // as no room, so a lost voice connection beside an idle call still gives true.
  const std::tuple<C, V, bool> cases[] = {
      {C::idle, V::out, false},           {C::ended, V::closed, false},    {C::outgoingRinging, V::out, true},
      {C::incomingRinging, V::out, true}, {C::connecting, V::out, true},   {C::active, V::out, true},
      {C::idle, V::connecting, true},     {C::idle, V::inChannel, true},   {C::idle, V::lost, true},
      {C::ended, V::closed, false},       {C::active, V::inChannel, true},
  };
  for (const auto& [callState, voiceStatus, expected] : cases)
    EXPECT_EQ(inCallOrRoom(callState, voiceStatus), expected) << int(callState) << " " << int(voiceStatus);
}

}  // namespace
}  // namespace ravok::app
