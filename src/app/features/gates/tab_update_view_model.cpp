/*
 * Passes the tab update's announcement signal on as the notice's own change, so that QML reads
 * `shown` again each time the announcement changes.
 */
#include "features/gates/tab_update_view_model.h"

namespace ravok::gates {

TabUpdatePromptViewModel::TabUpdatePromptViewModel(update::TabUpdate& update, std::function<void()> reload,
                                                   QObject* parent)
    : QObject(parent), update_(update), reload_(std::move(reload)) {
  connect(&update_, &update::TabUpdate::announcedChanged, this, &TabUpdatePromptViewModel::changed);
}

}  // namespace ravok::gates
