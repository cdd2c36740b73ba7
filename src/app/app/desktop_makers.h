#pragma once
// The makers of the registrations whose services exist, for the desktop: each builds its service
// from the registry's other services (looked up by name, typed) and whatever small adapter it needs
// to meet the service's ports, kept alive with it. A registration without a maker here keeps its
// named placeholder (registry_placeholders.h) until its room lands.
//
// The router's links are made first and the router attached to them once the router exists, so
// the pending links can be made before the session owner. Main thread; a maker's error passes to
// the lookup that caused it.

#include <QString>
#include <optional>

#include "app/registrations.h"
#include "core/base/clock.h"

namespace ravok::app {

class LateWindow;
class RouterLinks;

struct DesktopSetting {
  Clock* clock = &Clock::system();
  // The service's address; none: the run setting or the build's.
  std::optional<QString> baseUrl;
  // The main window, attached at the window step; none: a run without a window (the probe and the
  // lifecycle source stay unbound).
  LateWindow* window = nullptr;
  // The router's links the pending links navigate through (and where the screen links open on is
  // mounted); none: the makers' own.
  RouterLinks* links = nullptr;
};

// The names of the registrations that `desktopMakers` builds for real.
QStringList desktopMadeNames();

Makers desktopMakers(const DesktopSetting& setting);

}  // namespace ravok::app
