#pragma once
// A press on the ongoing voice or call session's notification of mobile builds, as the native
// side names it ("stop_sharing", "leave", "end_call", "open"). The call bridge reads it off the
// native channel; the voice and call holders and the root view act on it.
//
// Threads: any; pure. Never fails.

#include <QString>
#include <optional>

namespace ravok::calls {

enum class SessionAction { stopSharing, leave, endCall, open };

QString wireNameOf(SessionAction action);
// Exact matches only, tried in the order of the enum.
std::optional<SessionAction> sessionActionFromWire(const QString& text);

}  // namespace ravok::calls
