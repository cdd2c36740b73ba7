#pragma once
// What the move-to-channel sheet asks of a server's members holder: move a member to another voice
// channel of the server. The holder sends it and owns the outcome, a refusal included.
//
// Main thread.

#include <QString>

namespace ravok::servers {

class MemberVoiceMoves {
 public:
  virtual ~MemberVoiceMoves() = default;
  virtual void requestVoiceMove(const QString& userId, const QString& channelId) = 0;
};

}  // namespace ravok::servers
