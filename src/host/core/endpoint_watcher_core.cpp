/*
 * Holds one control per endpoint id and ties that table to the watcher's start and stop. Start
 * stores the controls of the active endpoints and then registers for notifications; device events
 * pass their id to the opt-out callback. Once stopped, the table refuses new controls.
 */
#include "endpoint_watcher_core.h"

namespace ravok::host {

bool EndpointControls::Store(const std::u16string& id, std::unique_ptr<HeldControl> control) {
  // Declared outside the lock's scope so that a replaced or refused control is destroyed after the
  // mutex is released.
  std::unique_ptr<HeldControl> released;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      released = std::move(control);
    } else {
      auto& slot = controls_[id];
      released = std::move(slot);
      slot = std::move(control);
      return true;
    }
  }
  return false;
}

std::vector<std::unique_ptr<HeldControl>> EndpointControls::Stop() {
  std::map<std::u16string, std::unique_ptr<HeldControl>> taken;
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the swap, so no later Store() can leave a control in the emptied
    // table.
    stopped_ = true;
    taken.swap(controls_);
  }
  std::vector<std::unique_ptr<HeldControl>> out;
  for (auto& [id, control] : taken) out.push_back(std::move(control));
  return out;
}

std::size_t EndpointControls::size() const {
  std::lock_guard lock(mutex_);
  return controls_.size();
}

bool EndpointControls::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void EndpointEvents::Start(const char16_t* id) {
  if (id) optOut_(std::u16string(id));
}

void EndpointEvents::OnDeviceStateChanged(const char16_t* id, uint32_t newState) {
  if (newState == kDeviceStateActive) Start(id);
}

void EndpointEvents::OnDeviceAdded(const char16_t* id) { Start(id); }

void EndpointEvents::OnDefaultDeviceChanged(const char16_t* id) { Start(id); }

void EndpointWatcherCore::Start(EndpointOps& ops, EndpointControls& controls) {
  for (auto& opted : ops.OptOutActiveEndpoints()) {
    if (opted.control) controls.Store(opted.id, std::move(opted.control));
  }
  registered_ = ops.RegisterForNotifications();
}

void EndpointWatcherCore::Stop(EndpointOps& ops, EndpointControls& controls) {
  // Unregisters only after a successful registration, and clearing the flag keeps a second Stop
  // from doing it twice.
  if (registered_) {
    ops.UnregisterFromNotifications();
    registered_ = false;
  }
  // Released here, outside the table's lock.
  auto released = controls.Stop();
  released.clear();
}

}  // namespace ravok::host
