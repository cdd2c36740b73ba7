#pragma once
// What every part of the GStreamer engine shares: starting GStreamer once, owning references of
// GStreamer objects, building elements with a clear error, and carrying work from GStreamer's
// threads to an object's thread.
//
// Threads: ensureGstreamer() and element() from any thread; onThreadOf() runs `work` on the
// thread of `context` later (never inside the call), and not at all once `context` is gone.
// Failures: ensureGstreamer() and element() throw std::runtime_error with an English text naming
// the missing plug-in.

#include <gst/gst.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace ravok::callmedia {

// Starts GStreamer (once per process) and checks that the plug-ins of the engine are there.
void ensureGstreamer();

// Makes an element of `factory`; throws when the plug-in is missing.
GstElement* element(const char* factory, const char* name = nullptr);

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

// Runs `work` on the thread of `context`, after the current call returns; dropped when `context`
// was destroyed meanwhile.
inline void onThreadOf(QObject* context, std::function<void()> work) {
  QMetaObject::invokeMethod(
      context,
      [guard = QPointer<QObject>(context), work = std::move(work)] {
        if (guard) work();
      },
      Qt::QueuedConnection);
}

// Links a chain of elements already in one bin; throws naming the pair that would not link.
void linkChain(std::initializer_list<GstElement*> elements);

// The text of a GError, freeing it.
QString takeError(GError* error);

}  // namespace ravok::callmedia
