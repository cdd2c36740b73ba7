#pragma once
// Whether the device's one-to-one call is on, for the rooms that must not take the device's room
// from it (the voice channel's holder neither joins nor rejoins while a call is on) and for the
// session-awake probe of mobile builds, which counts an active call as an awake session. The call
// screens' holder answers it.
//
// Main thread. Never fails.

namespace ravok::calls {

class ActiveCallProbe {
 public:
  virtual ~ActiveCallProbe() = default;
  // The call's media is connected (its session is active).
  virtual bool isCallActive() const = 0;
  // The call rings either way, connects or is active.
  virtual bool isOnCall() const = 0;
};

}  // namespace ravok::calls
