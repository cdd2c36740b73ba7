#pragma once
// Whether the user sees the app: the window has focus, shows without focus, or is hidden
// (minimized, closed to the tray, or the app away). The lifecycle service keeps it; sync, the
// notifiers and presence read it. A plain value; any thread.

#include <QString>

namespace ravok {

enum class AppWindowState { focused, visibleUnfocused, hidden };

// "focused", "visibleUnfocused", "hidden".
QString appWindowStateName(AppWindowState state);

}  // namespace ravok
