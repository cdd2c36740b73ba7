#pragma once
// What every part of the GStreamer engine shares: starting GStreamer once, owning references of
// GStreamer objects, building elements with a clear error, and carrying work from GStreamer's
// threads to the main thread.
//
// Threads: ensureGstreamer(), element() and postToMainThread() from any thread; the latter runs
// its work on the main thread later (never inside the call).
// Failures: ensureGstreamer() and element() throw std::runtime_error with an English text naming
// the missing plug-in.

#include <gst/gst.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ravok::callmedia {

// Starts GStreamer (once per process) and checks that the plug-ins of the engine are there.
void ensureGstreamer();

// Makes an element of `factory`; throws when the plug-in is missing.
GstElement* element(const char* factory, const char* name = nullptr);

// Points a PulseAudio source or sink at the device; an empty id or the system's "default" entry
// names none, so that PulseAudio's default is used (it has no device of that name).
void setPulseDevice(GstElement* element, const QString& deviceId);

struct GstObjectUnref {
  void operator()(gpointer object) const {
    if (object) gst_object_unref(object);
  }
};
template <typename T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;

struct GstCapsUnref {
  void operator()(GstCaps* caps) const {
    if (caps) gst_caps_unref(caps);
  }
};
using CapsRef = std::unique_ptr<GstCaps, GstCapsUnref>;

// Runs `work` on the main thread, after the current call returns (from any thread; also from the
// main thread itself). The hand-off is one ThreadSanitizer sees (thread_handoff.h). Once the
// application object has begun to go away the work is dropped, never run.
void postToMainThread(std::function<void()> work);

// Runs `work` on a thread of its own: stopping a pipeline, which waits on GStreamer's threads. The
// application object, as it goes away, waits for every such thread still running (up to 10 s): one
// left running would stop its pipeline while the process's statics are destroyed, and its streaming
// threads would post to a main thread that is gone.
void stopOffMainThread(std::function<void()> work);

// Milliseconds of the monotonic clock, for the engine's own timing on streaming threads.
inline qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Links a chain of elements already in one bin; throws naming the pair that would not link.
void linkChain(std::initializer_list<GstElement*> elements);

// Adds `element` to `bin` held out of the bin's own state changes. A pipeline whose state change
// is still under way (a room that just started) brings every child along from a thread of its
// own, and would start a chain before its builder has finished it.
void addHeld(GstElement* bin, GstElement* element);
// Lets held elements follow their bin again and brings them to its state, last first (a live
// source that starts before its consumers stops on its first push).
void startHeld(const std::vector<GstElement*>& elements);

// The text of a GError, freeing it.
QString takeError(GError* error);

}  // namespace ravok::callmedia
