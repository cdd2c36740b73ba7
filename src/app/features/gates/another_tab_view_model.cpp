/*
 * Relays the device tab's state changes to the page and passes each choice back only while the tab
 * is in the state that offers it, so a late press does nothing.
 */
#include "features/gates/another_tab_view_model.h"

namespace ravok::gates {

AnotherTabViewModel::AnotherTabViewModel(session::DeviceTab& tab, QObject* parent) : QObject(parent), tab_(tab) {
  connect(&tab_, &session::DeviceTab::stateChanged, this, &AnotherTabViewModel::changed);
}

void AnotherTabViewModel::useHere() {
  if (canUseHere()) tab_.useHere();
}

void AnotherTabViewModel::endCallAndUseHere() {
  if (warningCall()) tab_.confirmUseHere();
}

void AnotherTabViewModel::cancel() {
  if (warningCall()) tab_.cancelUseHere();
}

}  // namespace ravok::gates
