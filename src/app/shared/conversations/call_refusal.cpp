/*
 * Tests a snapshot of facts in a fixed order and turns the outcome into a line of text. The first
 * failing test wins, so one reason comes back even when several hold: a blocked peer during a
 * running call yields alreadyInCall, not blocked.
 */
#include "shared/conversations/call_refusal.h"

namespace ravok::conversations {

CallRefusal callRefusal(const CallFacts& facts) {
  if (!facts.frameEncryption) return CallRefusal::noFrameEncryption;
  if (facts.inCall) return CallRefusal::alreadyInCall;
  if (!facts.ownUserId || facts.ownUserId->isEmpty()) return CallRefusal::missingIdentity;
  if (!facts.conversation || facts.conversation->convType == QLatin1String("group")) return CallRefusal::oneToOneOnly;
  // Relies on the test above having returned for an empty optional; moved before it, this would
  // dereference a conversation that is not there.
  if (facts.conversation->participantId.trimmed().isEmpty()) return CallRefusal::noPeer;
  if (facts.peerBlocked) return CallRefusal::blocked;
  return CallRefusal::none;
}

QString callRefusalLine(const l10n::AppLocalizations& texts, CallRefusal refusal) {
  switch (refusal) {
    case CallRefusal::none:
      return {};
    case CallRefusal::noFrameEncryption:
      return texts.text("callRefusalNoFrameEncryption");
    case CallRefusal::alreadyInCall:
      return texts.text("callRefusalAlreadyInCall");
    case CallRefusal::missingIdentity:
      return texts.text("callRefusalMissingIdentity");
    case CallRefusal::oneToOneOnly:
      return texts.text("callRefusalOneToOneOnly");
    case CallRefusal::noPeer:
      return texts.text("callRefusalNoPeer");
    case CallRefusal::blocked:
      return texts.text("callRefusalBlocked");
  }
  return {};
}

}  // namespace ravok::conversations
