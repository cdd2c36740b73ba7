#pragma once
// Whether a one-to-one call may be placed from a conversation, and the line of each refusal: no
// frame encryption on the platform (never on the desktop), a call already ringing or running, no
// own identity, a group or unknown conversation, no peer, a blocked peer.
//
// Pure; any thread.

#include <QString>
#include <optional>

#include "core/storage/tables.h"
#include "l10n/app_localizations.h"

namespace ravok::conversations {

enum class CallRefusal { none, noFrameEncryption, alreadyInCall, missingIdentity, oneToOneOnly, noPeer, blocked };

struct CallFacts {
  bool frameEncryption = true;
  bool inCall = false;  // outgoing or incoming ringing, connecting or active
  std::optional<QString> ownUserId;
  std::optional<storage::Conversation> conversation;
  bool peerBlocked = false;
};

// The first refusal in the order the checks run, or none.
CallRefusal callRefusal(const CallFacts& facts);
QString callRefusalLine(const l10n::AppLocalizations& texts, CallRefusal refusal);

}  // namespace ravok::conversations
