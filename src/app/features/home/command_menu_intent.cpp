/*
 * Climbs the visual parents, starting with the pressed item itself; a missing or differently typed
 * property casts to null and is passed over, and a null start gives false.
 */
#include "features/home/command_menu_intent.h"

#include <QQuickItem>

#include "features/home/home_shell_view_model.h"

namespace ravok::home {

bool CommandMenuIntent::raise(QQuickItem* from) const {
  for (QQuickItem* item = from; item; item = item->parentItem()) {
    auto* shell = qvariant_cast<HomeShellViewModel*>(item->property("commandMenuHost"));
    if (!shell) continue;
    shell->openCommandMenu();
    return true;
  }
  return false;
}

}  // namespace ravok::home
