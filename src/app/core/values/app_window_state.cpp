/*
 * Turns a window state into its fixed English word; a value outside the three enumerators yields a
 * null QString.
 */
#include "core/values/app_window_state.h"

namespace ravok {

QString appWindowStateName(AppWindowState state) {
  switch (state) {
    case AppWindowState::focused:
      return QStringLiteral("focused");
    case AppWindowState::visibleUnfocused:
      return QStringLiteral("visibleUnfocused");
    case AppWindowState::hidden:
      return QStringLiteral("hidden");
  }
  return {};
}

}  // namespace ravok
