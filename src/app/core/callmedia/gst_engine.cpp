#include "core/callmedia/gst_engine.h"

#include <QFuture>
#include <QGuiApplication>
#include <QPromise>
#include <QScreen>
#include <QUuid>
#include <QWindow>
#include <thread>

#include <qcoro/qcorofuture.h>

#include "core/callmedia/desktop_capture.h"
#include "core/callmedia/gst_room.h"
#include "core/callmedia/gst_support.h"
#include "core/callmedia/local_peer_pair.h"
#include "core/callmedia/share_sound.h"
#include "core/callmedia/thread_handoff.h"

namespace ravok::callmedia {

using namespace calls::media;

namespace {

// Runs `work` on a thread of its own and completes on the caller's thread.
template <typename T>
QCoro::Task<T> offThread(std::function<T()> work) {
  struct Outcome {
    std::optional<T> result;
    std::exception_ptr error;
  };
  auto outcome = std::make_shared<Outcome>();
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  std::thread([promise, outcome, work = std::move(work)]() mutable {
    try {
      outcome->result.emplace(work());
    } catch (...) {
      outcome->error = std::current_exception();
    }
    // The caller's frame is the outcome's last owner: this thread lets go of it (and of the work)
    // before the caller may go on, so that nothing of either is destroyed here after the hand-off.
    const Outcome* channel = outcome.get();
    outcome.reset();
    work = nullptr;
    // The outcome crosses by QFuture, which ThreadSanitizer cannot see into.
    handOff(channel);
    promise->finish();
  }).detach();
  co_await future;
  takeOver(outcome.get());
  if (outcome->error) std::rethrow_exception(outcome->error);
  co_return std::move(*outcome->result);
}

QString deviceProperty(GstDevice* device, const char* name) {
  GstStructure* properties = gst_device_get_properties(device);
  if (!properties) return {};
  const gchar* value = gst_structure_get_string(properties, name);
  const QString text = value ? QString::fromUtf8(value) : QString();
  gst_structure_free(properties);
  return text;
}

// PulseAudio's name of a device (what pulsesrc and pulsesink take as "device"): GStreamer's pulse
// devices carry it as a property of their own, not among the device's properties.
QString pulseName(GstDevice* device) {
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
    return deviceProperty(device, "device.name");
  }
  gchar* name = nullptr;
  g_object_get(device, "internal-name", &name, nullptr);
  const QString text = name ? QString::fromUtf8(name) : deviceProperty(device, "device.name");
  g_free(name);
  return text;
}

// Whether PulseAudio calls the device its default (a property of its own, or among its properties).
bool isPulseDefault(GstDevice* device) {
  gboolean isDefault = FALSE;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "is-default")) {
    g_object_get(device, "is-default", &isDefault, nullptr);
    return isDefault;
  }
  GstStructure* properties = gst_device_get_properties(device);
  if (!properties) return false;
  gst_structure_get_boolean(properties, "is-default", &isDefault);
  gst_structure_free(properties);
  return isDefault;
}

// PulseAudio's default sink by name; empty when it names none.
QString defaultPulseSink() {
  ensureGstreamer();
  QString name;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
  GList* found = gst_device_monitor_get_devices(monitor);
  for (GList* item = found; item && name.isEmpty(); item = item->next) {
    if (isPulseDefault(GST_DEVICE(item->data))) name = pulseName(GST_DEVICE(item->data));
  }
  g_list_free_full(found, gst_object_unref);
  gst_object_unref(monitor);
  return name;
}

QList<MediaDevice> probeDevices() {
  ensureGstreamer();
  QList<MediaDevice> devices;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  GList* found = gst_device_monitor_get_devices(monitor);
  bool camera = false;
  for (GList* item = found; item; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    gchar* label = gst_device_get_display_name(device);
    MediaDevice entry;
    entry.label = QString::fromUtf8(label);
    g_free(label);
    if (gst_device_has_classes(device, "Audio/Source")) {
      entry.kind = DeviceKind::audioInput;
      entry.deviceId = pulseName(device);
    } else if (gst_device_has_classes(device, "Audio/Sink")) {
      entry.kind = DeviceKind::audioOutput;
      entry.deviceId = pulseName(device);
    } else {
      entry.kind = DeviceKind::videoInput;
      entry.deviceId = deviceProperty(device, "api.v4l2.path");
      if (entry.deviceId.isEmpty()) entry.deviceId = deviceProperty(device, "device.path");
      camera = camera || !entry.deviceId.isEmpty();
    }
    if (!entry.deviceId.isEmpty()) devices.append(entry);
  }
  g_list_free_full(found, gst_object_unref);
  gst_object_unref(monitor);
  // Without a camera, the test pattern stands in for one.
  if (!camera)
    devices.append(MediaDevice{QStringLiteral("test-pattern"), QStringLiteral("Test pattern"), DeviceKind::videoInput});
  return devices;
}

}  // namespace

GstMediaEngine::GstMediaEngine(QSslConfiguration signalTls, EngineSeams seams, QObject* parent)
    : QObject(parent),
      seams_(std::make_shared<const EngineSeams>(std::move(seams))),
      signalTls_(std::move(signalTls)) {}

GstMediaEngine::~GstMediaEngine() = default;

std::unique_ptr<MediaRoom> GstMediaEngine::createRoom(RoomOptions options) {
  auto room = std::make_unique<GstRoom>(std::move(options), seams_, signalTls_, [this] { return output_; });
  rooms_.removeAll(nullptr);
  rooms_.append(room.get());
  return room;
}

void GstMediaEngine::setAudioEngineHeld(bool held) {
  held_ = held;
  if (!held) ensureGstreamer();
}

QCoro::Task<QList<MediaDevice>> GstMediaEngine::listDevices() {
  // Named first: g++ 12 destroys a temporary of a co_await's full expression twice.
  std::function<QList<MediaDevice>()> probe = &probeDevices;
  co_return co_await offThread(std::move(probe));
}

QCoro::Task<void> GstMediaEngine::selectAudioOutput(MediaDevice device) {
  if (device.kind != DeviceKind::audioOutput) throw std::runtime_error("the device is not an audio output");
  output_ = device;
  // A room that plays now moves to the new output at once; "default" is PulseAudio's own.
  rooms_.removeAll(nullptr);
  if (rooms_.isEmpty()) co_return;
  QString name = device.deviceId;
  if (name.isEmpty() || name == QLatin1String("default")) {
    std::function<QString()> lookUp = &defaultPulseSink;
    name = co_await offThread(std::move(lookUp));
  }
  for (const QPointer<GstRoom>& room : std::as_const(rooms_)) {
    if (room) room->moveAudioOutput(name);
  }
}

QCoro::Task<std::shared_ptr<LocalTrack>> GstMediaEngine::createAudioTrack(AudioCaptureOptions options) {
  ensureGstreamer();
  co_return std::make_shared<GstLocalTrack>(QUuid::createUuid().toString(QUuid::WithoutBraces), TrackKind::audio,
                                            TrackSource::microphone, options);
}

QCoro::Task<std::shared_ptr<LocalTrack>> GstMediaEngine::createCameraTrack(VideoCaptureOptions options) {
  ensureGstreamer();
  co_return std::make_shared<GstLocalTrack>(QUuid::createUuid().toString(QUuid::WithoutBraces), TrackKind::video,
                                            TrackSource::camera, options, seams_);
}

QCoro::Task<MediaEngine::ScreenShareTracks> GstMediaEngine::createScreenShareTracks(ScreenCaptureOptions options,
                                                                                    bool withAudio) {
  ensureGstreamer();
  ScreenShareTracks tracks;
  tracks.video = std::make_shared<GstLocalTrack>(QUuid::createUuid().toString(QUuid::WithoutBraces), TrackKind::video,
                                                 TrackSource::screenShare, options, seams_);
  if (!withAudio) co_return tracks;
  // The desktop's sound (every other program's playback, share_sound.h), whatever is shared: a
  // window's own streams cannot be told from its program's others. Without PulseAudio, none.
  std::function<bool()> probe = &ShareSoundCapture::available;
  const bool reachable = co_await offThread(std::move(probe));
  if (!reachable) co_return tracks;
  AudioCaptureOptions sound;
  sound.echoCancellation = sound.noiseSuppression = sound.autoGainControl = sound.highPassFilter = false;
  sound.typingNoiseDetection = false;
  tracks.audio = std::make_shared<GstLocalTrack>(QUuid::createUuid().toString(QUuid::WithoutBraces), TrackKind::audio,
                                                 TrackSource::screenShareAudio, sound);
  co_return tracks;
}

QCoro::Task<QList<DesktopSource>> GstMediaEngine::desktopSources() {
  QList<quintptr> own;
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    for (QWindow* window : gui->allWindows()) own.append(quintptr(window->winId()));
  }
  std::function<QList<DesktopSource>()> list = [own] { return listDesktopSources(own); };
  co_return co_await offThread(std::move(list));
}

QCoro::Task<std::optional<QByteArray>> GstMediaEngine::sourceThumbnail(QString sourceId, int width, int height) {
  std::function<std::optional<QByteArray>()> shoot = [sourceId, width, height] {
    return desktopThumbnail(sourceId, width, height);
  };
  co_return co_await offThread(std::move(shoot));
}

QList<Display> GstMediaEngine::displays() const {
  QList<Display> all;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return all;
  for (QScreen* screen : QGuiApplication::screens()) {
    all.append(
        Display{screen->name(), screen->geometry().width(), screen->geometry().height(), screen->devicePixelRatio()});
  }
  return all;
}

QCoro::Task<std::unique_ptr<LocalPeerPair>> GstMediaEngine::createLocalPeerPair() {
  ensureGstreamer();
  co_return std::make_unique<GstLocalPeerPair>(seams_, [this] { return output_; });
}

}  // namespace ravok::callmedia
