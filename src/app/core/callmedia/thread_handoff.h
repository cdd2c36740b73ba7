#pragma once
// Hand-offs between threads that ThreadSanitizer cannot see. Work and data cross from GStreamer's
// streaming threads to the main thread through Qt's event queue and QPromise, and from the main
// thread to streaming threads through GStreamer's pads and GLib's signals: all of them lock with
// futexes inside libraries built without ThreadSanitizer, so it sees no order between the two
// sides and reports each hand-off as a race. handOff() on the sending side and takeOver() on the
// receiving side, naming the same address (the object handed over), tell it the order the
// library keeps.
//
// Threads: any. Outside the ThreadSanitizer build (RAVOK_TSAN) both compile to nothing; the
// address is never read, so it may name an object already gone.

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

}  // namespace ravok::callmedia
