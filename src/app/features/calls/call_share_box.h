#pragma once
// The call's share box: the voice screens' box over the call holder's share state, its choices
// sent to the holder as the call's share events.
//
// Main thread.

#include <qcoro/qcorotask.h>

#include "features/calls/call_screen_env.h"

namespace ravok::callscreens {

// Asks the holder for fresh screens and windows, then shows the box until it closes: by itself once
// a share starts or after Stop, by a press beside it, or when the call is no longer active (a box
// left over an ended call would start a share into nothing).
QCoro::Task<void> showCallShareBox(CallScreenEnv env);

}  // namespace ravok::callscreens
