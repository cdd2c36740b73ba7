#pragma once
// The rules of the audio-ducking opt-out that do not need COM: which endpoint notifications start
// an opt-out, the table of held session controls, and the order of start and stop over a port that
// the Windows adapter implements with the Core Audio interfaces.
//
// Threads: notifications arrive on the audio service's threads and only start a worker each; the
// workers run in parallel and store their control under the table's mutex; start and stop run on
// the main thread. After stop the table keeps nothing: a worker that finishes late releases its
// control instead of storing it. The process-wide table is never destroyed, so a worker still
// running at exit never locks a dead mutex.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ravok::host {

// A held session control; its destructor releases it.
class HeldControl {
 public:
  virtual ~HeldControl() = default;
};

class EndpointControls {
 public:
  // Stores `control` under `id`, replacing (and releasing) an older one; after stop it is released
  // instead. False when it was not kept.
  bool Store(const std::u16string& id, std::unique_ptr<HeldControl> control);
  // Sets stopped and hands out every held control, to be released outside the lock.
  std::vector<std::unique_ptr<HeldControl>> Stop();
  std::size_t size() const;
  bool stopped() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::u16string, std::unique_ptr<HeldControl>> controls_;
  bool stopped_ = false;
};

inline constexpr uint32_t kDeviceStateActive = 0x1;

// Turns endpoint notifications into background opt-outs; null ids (no default device) start none.
class EndpointEvents {
 public:
  explicit EndpointEvents(std::function<void(std::u16string id)> optOutInBackground)
      : optOut_(std::move(optOutInBackground)) {}
  void OnDeviceStateChanged(const char16_t* id, uint32_t newState);
  void OnDeviceAdded(const char16_t* id);
  void OnDeviceRemoved(const char16_t*) {}
  void OnDefaultDeviceChanged(const char16_t* id);
  void OnPropertyValueChanged(const char16_t*) {}

 private:
  void Start(const char16_t* id);
  std::function<void(std::u16string)> optOut_;
};

// What starting and stopping needs of the audio system.
class EndpointOps {
 public:
  struct OptedOut {
    std::u16string id;
    std::unique_ptr<HeldControl> control;
  };
  virtual ~EndpointOps() = default;
  // Opts out every endpoint active now, in enumeration order; empty results are skipped.
  virtual std::vector<OptedOut> OptOutActiveEndpoints() = 0;
  virtual bool RegisterForNotifications() = 0;
  virtual void UnregisterFromNotifications() = 0;
};

class EndpointWatcherCore {
 public:
  void Start(EndpointOps& ops, EndpointControls& controls);
  void Stop(EndpointOps& ops, EndpointControls& controls);
  bool registered() const { return registered_; }

 private:
  bool registered_ = false;
};

}  // namespace ravok::host
