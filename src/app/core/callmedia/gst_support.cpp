#include "core/callmedia/gst_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/callmedia/thread_handoff.h"

namespace ravok::callmedia {

namespace {

// The event carries the work, made before the hand-off: a closure given to Qt to post would be
// copied inside Qt after it.
class WorkEvent final : public QEvent {
 public:
  static QEvent::Type kind() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }
  explicit WorkEvent(std::function<void()> work) : QEvent(kind()), work_(std::move(work)) {}
  void run() { work_(); }

 private:
  std::function<void()> work_;
};

class MainThreadRunner final : public QObject {
 public:
  bool event(QEvent* event) override {
    takeOver(&mainThreadQueue);
    if (event->type() != WorkEvent::kind()) return QObject::event(event);
    static_cast<WorkEvent*>(event)->run();
    return true;
  }
};

// The process's way out: the stopping threads still running, and whether the application object
// has begun to go away. Never destroyed: threads may outlive the statics.
struct Exit {
  std::mutex lock;
  std::condition_variable idle;
  int stopping = 0;
  bool closed = false;
};

Exit& exitState() {
  static Exit* const state = new Exit;
  return *state;
}

// Run by the application object as it goes away, before anything of it is destroyed.
// The exit's lock is also taken inside GLib's and Qt's dispatch (a streaming thread's signal posting
// work), where ThreadSanitizer's quiet for those libraries hides the lock calls beneath it: each
// holder announces what it takes over and hands off (SeenLock, and by hand around the wait).
void closeAtExit() {
  Exit& state = exitState();
  std::unique_lock guard(state.lock);
  state.closed = true;
  state.idle.wait_for(guard, std::chrono::seconds(10), [&] {
    takeOver(&state.lock);
    const bool idle = state.stopping == 0;
    handOff(&state.lock);
    return idle;
  });
}

void watchExit() {
  static std::once_flag once;
  std::call_once(once, [] { qAddPostRoutine(closeAtExit); });
}

}  // namespace

void stopOffMainThread(std::function<void()> work) {
  watchExit();
  Exit& state = exitState();
  {
    const SeenLock guard(state.lock);
    ++state.stopping;
  }
  std::thread([work = std::move(work)]() mutable {
    work();
    work = nullptr;
    Exit& state = exitState();
    const SeenLock guard(state.lock);
    if (--state.stopping == 0) state.idle.notify_all();
  }).detach();
}

void postToMainThread(std::function<void()> work) {
  Exit& state = exitState();
  // Held while posting, so that the application object cannot begin to go away in between.
  const SeenLock guard(state.lock);
  auto* app = QCoreApplication::instance();
  if (!app || state.closed) return;
  // Made once, on whichever thread comes first, and given to the main thread.
  static MainThreadRunner* const runner = [app] {
    auto* made = new MainThreadRunner;
    made->moveToThread(app->thread());
    return made;
  }();
  auto* event = new WorkEvent(std::move(work));
  handOff(&mainThreadQueue);
  QCoreApplication::postEvent(runner, event);
}

void ensureGstreamer() {
  static std::once_flag once;
  static QString missing;
  std::call_once(once, [] {
    watchExit();
    gst_init(nullptr, nullptr);
    for (const char* factory : {"webrtcbin", "opusenc", "opusdec", "vp8enc", "vp8dec", "rtpopusdepay", "rtpvp8depay",
                                "appsrc", "appsink", "audiomixer", "audioconvert", "audioresample", "videoconvert"}) {
      GstElementFactory* found = gst_element_factory_find(factory);
      if (!found) {
        missing = QString::fromLatin1(factory);
        break;
      }
      gst_object_unref(found);
    }
  });
  if (!missing.isEmpty()) {
    throw std::runtime_error(QStringLiteral("the GStreamer element %1 is missing").arg(missing).toStdString());
  }
}

GstElement* element(const char* factory, const char* name) {
  GstElement* made = gst_element_factory_make(factory, name);
  if (!made) throw std::runtime_error(std::string("the GStreamer element ") + factory + " is missing");
  return made;
}

void setPulseDevice(GstElement* element, const QString& deviceId) {
  if (deviceId.isEmpty() || deviceId == QLatin1String("default")) return;
  g_object_set(element, "device", deviceId.toUtf8().constData(), nullptr);
}

void linkChain(std::initializer_list<GstElement*> elements) {
  GstElement* previous = nullptr;
  for (GstElement* next : elements) {
    if (previous && !gst_element_link(previous, next)) {
      throw std::runtime_error(std::string("cannot link ") + GST_ELEMENT_NAME(previous) + " to " +
                               GST_ELEMENT_NAME(next));
    }
    previous = next;
  }
}

void addHeld(GstElement* bin, GstElement* element) {
  gst_element_set_locked_state(element, TRUE);
  gst_bin_add(GST_BIN(bin), element);
}

void startHeld(const std::vector<GstElement*>& elements) {
  for (auto e = elements.rbegin(); e != elements.rend(); ++e) {
    gst_element_set_locked_state(*e, FALSE);
    gst_element_sync_state_with_parent(*e);
  }
}

QString takeError(GError* error) {
  if (!error) return QStringLiteral("unknown error");
  const QString text = QString::fromUtf8(error->message);
  g_error_free(error);
  return text;
}

}  // namespace ravok::callmedia
