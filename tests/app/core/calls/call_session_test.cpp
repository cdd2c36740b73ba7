// The call session machine: every state against every event, glare, and who may send controls.

#include <gtest/gtest.h>

#include "qt_printers.h"

#include <map>

#include "core/calls/call_session.h"

namespace ravok::calls {
namespace {

using S = CallState;
using R = CallEndReason;

// The kind of control alone, without its address, so that the table below can stay free of
// conversation and user ids; effectTo() adds them.
enum class Effect { none, accept, decline, busy, cancel, hangup };

CallSideEffect effectTo(Effect effect, const QString& conversation, const QString& user) {
  const CallControlTo to{conversation, user};
  switch (effect) {
    case Effect::none:
      return NoSideEffect{};
    case Effect::accept:
      return SendCallAccept{to};
    case Effect::decline:
      return SendCallDecline{to};
    case Effect::busy:
      return SendCallBusy{to};
    case Effect::cancel:
      return SendCallCancel{to};
    case Effect::hangup:
      return SendCallHangup{to};
  }
  // Not reached for any named enumerator; it gives the function a value on every path after the
  // switch.
  return NoSideEffect{};
}

// A session with every field filled, whatever its state, so that a transition that drops or
// overwrites one shows up in the comparison. Video is true here but false in the place and invite
// events, and an ended session has the reason busy, so a new call must visibly reset both.
CallSession sessionIn(CallState state) {
  CallSession s;
  s.state = state;
  s.conversationId = "c1";
  s.callId = "k1";
  s.selfUserId = "me";
  s.peerUserId = "peer";
  s.peerDeviceId = 4;
  s.endReason = state == S::ended ? R::busy : R::none;
  s.video = true;
  return s;
}

// Conversation, peer, own user, call id and video. Apart from "me", the ids differ from those of
// sessionIn(), which shows whether the new call's values replaced the old ones.
const CallEventPlaceCall place{"c2", "p2", "me", "k2", false};
// Conversation, caller, the caller's device, call id and video; it carries no own user id.
const CallEventIncomingInvite invite{"c3", "p3", 9, "k3", false};

// The 18 events, remote controls from the peer.
std::vector<std::pair<const char*, CallEvent>> allEvents() {
  // The names are the keys of the table in the next test and must match it letter for letter: a
  // misspelt entry there is never found, and its pair is then expected to change nothing.
  return {{"PlaceCall", place},
          {"IncomingInvite", invite},
          {"LocalAccept", CallEventLocalAccept{}},
          {"LocalDecline", CallEventLocalDecline{}},
          {"LocalCancel", CallEventLocalCancel{}},
          {"LocalHangup", CallEventLocalHangup{}},
          {"RemoteAccept", CallEventRemoteAccept{"peer"}},
          {"RemoteDecline", CallEventRemoteDecline{"peer"}},
          {"RemoteBusy", CallEventRemoteBusy{"peer"}},
          {"RemoteCancel", CallEventRemoteCancel{"peer"}},
          {"RemoteHangup", CallEventRemoteHangup{"peer"}},
          {"RingTimeout", CallEventRingTimeout{}},
          {"RingRefused", CallEventRingRefused{}},
          {"PeerUnreachable", CallEventPeerUnreachable{}},
          {"MicDenied", CallEventMicDenied{}},
          {"ConnectFailed", CallEventConnectFailed{}},
          {"Connected", CallEventConnected{}},
          {"MediaLost", CallEventMediaLost{}}};
}

// What a listed pair changes. The ids, the device and the video flag are expected to stay as they
// were.
struct Change {
  CallState state;
  CallEndReason reason;
  Effect effect;
};

// Checks 6 states against 18 events, 108 pairs. In the table, a control sent on ending follows the
// state: cancel while ringing out, decline while ringing in, hangup once connecting or active. An
// end that the peer's own control brings about sends nothing back.
TEST(CallSessionTest, EveryStateAgainstEveryEvent) {
  // Every pair not listed leaves the session unchanged (placing and invites are checked below).
  const std::map<std::pair<S, std::string>, Change> table{
      {{S::outgoingRinging, "RemoteAccept"}, {S::connecting, R::none, Effect::none}},
      {{S::outgoingRinging, "RemoteDecline"}, {S::ended, R::declined, Effect::none}},
      {{S::outgoingRinging, "RemoteBusy"}, {S::ended, R::busy, Effect::none}},
      {{S::outgoingRinging, "RemoteHangup"}, {S::ended, R::hungUp, Effect::none}},
      {{S::outgoingRinging, "RingRefused"}, {S::ended, R::refused, Effect::none}},
      {{S::outgoingRinging, "PeerUnreachable"}, {S::ended, R::unreachable, Effect::none}},
      {{S::outgoingRinging, "RingTimeout"}, {S::ended, R::ringTimeout, Effect::cancel}},
      {{S::outgoingRinging, "MicDenied"}, {S::ended, R::micDenied, Effect::cancel}},
      {{S::outgoingRinging, "ConnectFailed"}, {S::ended, R::connectFailed, Effect::cancel}},
      {{S::outgoingRinging, "LocalCancel"}, {S::ended, R::cancelled, Effect::cancel}},
      {{S::outgoingRinging, "LocalHangup"}, {S::ended, R::cancelled, Effect::cancel}},
      {{S::incomingRinging, "LocalAccept"}, {S::connecting, R::none, Effect::accept}},
      {{S::incomingRinging, "LocalDecline"}, {S::ended, R::declined, Effect::decline}},
      {{S::incomingRinging, "MicDenied"}, {S::ended, R::micDenied, Effect::decline}},
      {{S::incomingRinging, "ConnectFailed"}, {S::ended, R::connectFailed, Effect::decline}},
      {{S::incomingRinging, "RingTimeout"}, {S::ended, R::ringTimeout, Effect::none}},
      {{S::incomingRinging, "RemoteHangup"}, {S::ended, R::hungUp, Effect::none}},
      {{S::incomingRinging, "RemoteCancel"}, {S::ended, R::hungUp, Effect::none}},
      {{S::incomingRinging, "RemoteAccept"}, {S::ended, R::none, Effect::none}},
      {{S::incomingRinging, "RemoteDecline"}, {S::ended, R::none, Effect::none}},
      {{S::incomingRinging, "RemoteBusy"}, {S::ended, R::none, Effect::none}},
      {{S::connecting, "Connected"}, {S::active, R::none, Effect::none}},
      {{S::connecting, "ConnectFailed"}, {S::ended, R::connectFailed, Effect::hangup}},
      {{S::connecting, "MediaLost"}, {S::ended, R::networkLost, Effect::hangup}},
      {{S::connecting, "MicDenied"}, {S::ended, R::micDenied, Effect::hangup}},
      {{S::connecting, "LocalHangup"}, {S::ended, R::hungUp, Effect::hangup}},
      {{S::connecting, "LocalCancel"}, {S::ended, R::hungUp, Effect::hangup}},
      {{S::connecting, "RemoteHangup"}, {S::ended, R::hungUp, Effect::none}},
      {{S::connecting, "RemoteCancel"}, {S::ended, R::hungUp, Effect::none}},
      {{S::active, "ConnectFailed"}, {S::ended, R::connectFailed, Effect::hangup}},
      {{S::active, "MediaLost"}, {S::ended, R::networkLost, Effect::hangup}},
      {{S::active, "LocalHangup"}, {S::ended, R::hungUp, Effect::hangup}},
      {{S::active, "RemoteHangup"}, {S::ended, R::hungUp, Effect::none}},
  };
  for (const S state : {S::idle, S::outgoingRinging, S::incomingRinging, S::connecting, S::active, S::ended}) {
    const CallSession before = sessionIn(state);
    // Only these two states take a new call. An ended session counts as free without being reset
    // first.
    const bool free = state == S::idle || state == S::ended;
    for (const auto& [name, event] : allEvents()) {
      // Starts from no change and no effect, which is what stands when no branch below applies, as
      // for PlaceCall during a call.
      CallTransition expected{before, NoSideEffect{}};
      if (std::string(name) == "PlaceCall" && free) {
        // The peer's device is empty, not the old 4, because the callee has yet to answer from
        // one; the old end reason is cleared too.
        expected.session = CallSession{S::outgoingRinging, "c2", "k2", "me", "p2", std::nullopt, R::none, false};
      } else if (std::string(name) == "IncomingInvite") {
        if (free) {
          // "me" comes from the session before, since the invite names no own user, while device 9
          // is the caller's.
          expected.session = CallSession{S::incomingRinging, "c3", "k3", "me", "p3", 9, R::none, false};
        } else {
          // Busy goes to the inviter in the invite's conversation, not to the current peer, and
          // the running call is left untouched.
          expected.effect = effectTo(Effect::busy, "c3", "p3");  // another conversation: no glare
        }
      } else if (const auto found = table.find({state, name}); found != table.end()) {
        // For example, active with MediaLost is expected to end with networkLost and send a hangup
        // to "peer" in "c1".
        expected.session.state = found->second.state;
        expected.session.endReason = found->second.reason;
        expected.effect = effectTo(found->second.effect, "c1", "peer");
      }
      // Compares the whole transition, so a wrong address or a stray change in an unrelated field
      // fails as well as a wrong state.
      EXPECT_EQ(before.apply(event), expected) << int(state) << " " << name;
    }
  }
}

// Glare is both users calling each other in one conversation. Each side decides alone, from the
// two user ids, and both must pick the same call: "ann" is lower than "bob", so "call-ann"
// survives.
TEST(CallSessionTest, GlareMeetsInTheCallOfTheLowerUserFromBothSides) {
  // Places a call from a fresh session, which leaves it ringing out with no device known for the
  // peer.
  const auto ringing = [](QString self, QString peer, QString callId, bool video) {
    return CallSession{}.apply(CallEventPlaceCall{"c1", peer, self, callId, video}).session;
  };
  const CallSession ann = ringing("ann", "bob", "call-ann", true);
  const CallSession bob = ringing("bob", "ann", "call-bob", false);
  const CallTransition annSide = ann.apply(CallEventIncomingInvite{"c1", "bob", 7, "call-bob", false});
  const CallTransition bobSide = bob.apply(CallEventIncomingInvite{"c1", "ann", 2, "call-ann", true});
  // Ann keeps her call id and video and learns only bob's device, 7, from his invite.
  EXPECT_EQ(annSide, (CallTransition{CallSession{S::connecting, "c1", "call-ann", "ann", "bob", 7, R::none, true},
                                     SendCallAccept{{"c1", "bob"}}}));
  // Bob gives up "call-bob" and takes over ann's call id and her video, true in place of his
  // false. Both sides go straight to connecting and both send an accept.
  EXPECT_EQ(bobSide, (CallTransition{CallSession{S::connecting, "c1", "call-ann", "bob", "ann", 2, R::none, true},
                                     SendCallAccept{{"c1", "ann"}}}));

  // Code units decide: "B" (0x42) is lower than "a" (0x61).
  const CallSession upper = ringing("B", "a", "call-B", false);
  // An order that ignores case would put "a" first and choose "call-a", and two clients comparing
  // differently would end up in different calls.
  EXPECT_EQ(upper.apply(CallEventIncomingInvite{"c1", "a", 1, "call-a", true}).session.callId, "call-B");

  // Equal ids, or an invite of someone else, are answered busy.
  const CallSession self = ringing("ann", "ann", "call-1", false);
  // With equal ids neither is lower, so there is no winner to agree on and the ringing call stays
  // as it is.
  EXPECT_EQ(self.apply(CallEventIncomingInvite{"c1", "ann", 3, "call-2", false}),
            (CallTransition{self, SendCallBusy{{"c1", "ann"}}}));
  // The conversation matches but "eve" is not the peer being called, so this is no glare.
  EXPECT_EQ(ann.apply(CallEventIncomingInvite{"c1", "eve", 3, "call-3", false}),
            (CallTransition{ann, SendCallBusy{{"c1", "eve"}}}));
}

// The id inside each remote event is its sender, and the session weighs it against its peer and
// its own user before acting.
TEST(CallSessionTest, OnlyThePeerOrWhileRingingInTheOwnUserMaySendControls) {
  const std::vector<CallEvent> fromStranger{CallEventRemoteAccept{"eve"}, CallEventRemoteDecline{"eve"},
                                            CallEventRemoteBusy{"eve"}, CallEventRemoteCancel{"eve"},
                                            CallEventRemoteHangup{"eve"}};
  for (const S state : {S::outgoingRinging, S::incomingRinging, S::connecting, S::active}) {
    const CallSession s = sessionIn(state);
    for (const CallEvent& event : fromStranger) {
      // These events carry no names here, so a failure prints the event's position in the variant.
      EXPECT_EQ(s.apply(event), (CallTransition{s, NoSideEffect{}})) << int(state) << " " << event.index();
    }
  }
  // Another device of the own user answered the call that rings here.
  const CallSession ringingIn = sessionIn(S::incomingRinging);
  EXPECT_EQ(ringingIn.apply(CallEventRemoteAccept{"me"}).session.state, S::ended);
  // The call was settled on another device, so it ends here without a reason, unlike LocalDecline,
  // which gives declined.
  EXPECT_EQ(ringingIn.apply(CallEventRemoteDecline{"me"}).session.endReason, R::none);
  // The own user cannot end a call it placed or joined here.
  for (const S state : {S::outgoingRinging, S::connecting, S::active}) {
    const CallSession s = sessionIn(state);
    // A hangup from the peer would end the call in each of these states, so the sender alone makes
    // the difference.
    EXPECT_EQ(s.apply(CallEventRemoteHangup{"me"}).session, s) << int(state);
  }
}

TEST(CallSessionTest, FieldsAPlacedOrInvitedCallNeeds) {
  // A fresh session places calls although it has no conversation or peer yet.
  const CallSession initial;
  // The event itself brings the conversation, the peer and the own user, so nothing has to be set
  // beforehand.
  EXPECT_EQ(initial.apply(place).session.state, S::outgoingRinging);
  // Every other event needs both.
  for (const auto& [name, event] : allEvents()) {
    if (std::string(name) == "PlaceCall" || std::string(name) == "IncomingInvite") continue;
    // Active with only the peer missing: LocalHangup or MediaLost would otherwise end this
    // session, so staying unchanged is due to the missing peer.
    CallSession noPeer = sessionIn(S::active);
    noPeer.peerUserId.reset();
    EXPECT_EQ(noPeer.apply(event).session, noPeer) << name;
    EXPECT_EQ(initial.apply(event).session, initial) << name;
  }
  // An invite keeps the own id of the session it replaces; from the initial session there is none,
  // so no glare can follow.
  EXPECT_EQ(sessionIn(S::ended).apply(invite).session.selfUserId, "me");
  const CallSession incoming = initial.apply(invite).session;
  // The lower-user rule needs both ids, so a session without its own id has nothing to compare.
  EXPECT_EQ(incoming.selfUserId, std::nullopt);
}

}  // namespace
}  // namespace ravok::calls
