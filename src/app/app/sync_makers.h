#pragma once
// The makers of message sync's registrations that exist: the pick-up box (the desktop has none),
// the inbound processor, the send pipeline, the secret-channel notices, the friends sync, the call
// crypto, the message router with the presence and voice rosters it fills, the own presence
// report, the community unread counts and the upload resumer, each over its row's services and
// the adapters that meet sync's ports (the media room's face directory, pictures and attachments;
// the chat crypto as the calls' pairwise seal; the lifecycle service's window state), kept alive
// with it.
//
// Main thread; a maker's error passes to the lookup that caused it.

#include "app/registrations.h"
#include "core/base/clock.h"

namespace ravok::app {

void addSyncMakers(Makers& makers, Clock& clock);

}  // namespace ravok::app
