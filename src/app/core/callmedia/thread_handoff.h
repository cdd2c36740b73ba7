#pragma once
// Hand-offs between threads that ThreadSanitizer cannot see. Work and data cross from GStreamer's
// streaming threads to the main thread through Qt's event queue and QPromise, and from the main
// thread to streaming threads through GStreamer's pads and GLib's signals: all of them lock with
// futexes inside libraries built without ThreadSanitizer, so it sees no order between the two
// sides and reports each hand-off as a race. handOff() on the sending side and takeOver() on the
// receiving side, naming the same address (the object handed over), tell it the order the
// library keeps.
//
// Work posted to the main thread names `mainThreadQueue`, not the object it carries: the posted
// closure itself was made on the other thread, so the main thread must take over before it reads
// even the closure's captures. A callback that GStreamer runs with an object of ours opens a
// CallbackVisit on it; the owner that made the object hands it off before GStreamer may call, and
// takes it over again before destroying it (after the element stopped).
//
// Threads: any. Outside the ThreadSanitizer build (RAVOK_TSAN) all of it compiles to nothing; an
// address is never read, so it may name an object already gone.

#include <mutex>

#if defined(RAVOK_TSAN)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace ravok::callmedia {

// What this thread did so far happens before what follows a takeOver() of `channel`.
inline void handOff([[maybe_unused]] const void* channel) {
#if defined(RAVOK_TSAN)
  __tsan_release(const_cast<void*>(channel));
#endif
}

// Everything before each earlier handOff() of `channel` happens before what follows.
inline void takeOver([[maybe_unused]] const void* channel) {
#if defined(RAVOK_TSAN)
  __tsan_acquire(const_cast<void*>(channel));
#endif
}

// The channel of closures posted to the main thread through Qt's event queue.
inline const char mainThreadQueue = 0;

// Inside a callback GStreamer runs with `object` on one of its threads: sees what was handed off
// with the object before, and hands off what the callback did.
class CallbackVisit {
 public:
  explicit CallbackVisit([[maybe_unused]] const void* object)
#if defined(RAVOK_TSAN)
      : object_(object)
#endif
  {
    takeOver(object);
  }
  ~CallbackVisit() {
#if defined(RAVOK_TSAN)
    handOff(object_);
#endif
  }
  CallbackVisit(const CallbackVisit&) = delete;
  CallbackVisit& operator=(const CallbackVisit&) = delete;

#if defined(RAVOK_TSAN)
 private:
  const void* object_;
#endif
};

// A lock_guard whose order ThreadSanitizer sees even where it misses the lock itself. The main
// thread runs our code from inside Qt's and GLib's dispatch, and there the suppressions that keep
// those libraries' own doings quiet (called_from_lib) also hide the pthread calls of ours beneath
// them: a table filled on the main thread under its mutex and read on a streaming thread under the
// same mutex looks unordered. The mutex's address is the channel.
class SeenLock {
 public:
  explicit SeenLock(std::mutex& mutex) : mutex_(mutex) {
    mutex_.lock();
    takeOver(&mutex_);
  }
  ~SeenLock() {
    handOff(&mutex_);
    mutex_.unlock();
  }
  SeenLock(const SeenLock&) = delete;
  SeenLock& operator=(const SeenLock&) = delete;

 private:
  std::mutex& mutex_;
};

}  // namespace ravok::callmedia
