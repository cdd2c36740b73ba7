/*
 * Splits the media stack's one mixed device list into cameras, microphones and speakers, decides
 * which entry of a list is ticked, and passes picks on to the room media's choose(). Each lister
 * awaits the whole list and filters it by kind; AudioDevicePicks then drops unusable entries and
 * turns a listing failure into an empty list, while the camera lister lets failures through. The
 * chosen ids are read from the settings services, whose change signals listenChosen merges into
 * one broadcast. CameraPause stands apart and sends its requests as detached tasks.
 */
#include "core/roommedia/device_picks.h"

#include <QCoreApplication>
#include <stdexcept>

#include "core/base/task.h"
#include "core/calls/video_sources.h"

namespace ravok::roommedia {

using calls::media::DeviceKind;
using calls::media::MediaDevice;

namespace {

// A coroutine does not copy what a reference parameter refers to, so the lister must stay alive
// until the await ends. The callers pass their own list_ member and await at once.
QCoro::Task<QList<MediaDevice>> devicesOf(const MediaDeviceLister& list, DeviceKind kind) {
  QList<MediaDevice> all = co_await list();
  QList<MediaDevice> wanted;
  for (const MediaDevice& d : all) {
    if (d.kind == kind) wanted.append(d);
  }
  co_return wanted;
}

// Pause failures are ignored.
QCoro::Task<void> pauseQuietly(std::shared_ptr<CameraVerbs> camera, bool paused) {
  // The camera comes in as a shared pointer by value, so it stays alive until the request ends
  // even when the CameraPause that started it is gone.
  try {
    co_await camera->setLocalCameraPaused(paused);
  } catch (...) {
  }
}

// Applied to microphones and speakers only; cameras are listed without this filter.
bool listable(const QString& id) { return !id.isEmpty() && id != QLatin1String("default"); }

// A chosen device that is no longer plugged in gives none, not its stale id: with "a" and "b"
// listed and "c" chosen, nothing is ticked.
template <typename Device>
std::optional<QString> tickedOf(const QList<Device>& listed, const std::optional<QString>& chosen) {
  if (!chosen) return std::nullopt;
  for (const Device& d : listed) {
    if (d.deviceId == *chosen) return chosen;
  }
  return std::nullopt;
}

}  // namespace

// The lister holds a reference to the runtime, which must therefore outlive every copy of it.
MediaDeviceLister runtimeDevices(calls::RoomRuntime& runtime) {
  return [&runtime]() { return runtime.listDevices(); };
}

QCoro::Task<QList<CameraDevice>> LiveKitCameraDevices::videoInputs() {
  QList<CameraDevice> out;
  const QList<MediaDevice> listed = co_await devicesOf(list_, DeviceKind::videoInput);
  for (const MediaDevice& d : listed) {
    // The engine's stand-in for a missing camera has no name of the device's own to show.
    const bool pattern = d.deviceId == QLatin1String("test-pattern");
    out.append(CameraDevice{d.deviceId, pattern ? qtTrId("voiceCameraTestPattern") : d.label});
  }
  co_return out;
}

QCoro::Task<QList<MicrophoneDevice>> LiveKitMicrophoneDevices::audioInputs() {
  QList<MicrophoneDevice> out;
  const QList<MediaDevice> listed = co_await devicesOf(list_, DeviceKind::audioInput);
  for (const MediaDevice& d : listed) out.append(MicrophoneDevice{d.deviceId, d.label});
  co_return out;
}

QCoro::Task<QList<SpeakerDevice>> LiveKitSpeakerDevices::audioOutputs() {
  QList<SpeakerDevice> out;
  const QList<MediaDevice> listed = co_await devicesOf(list_, DeviceKind::audioOutput);
  for (const MediaDevice& d : listed) out.append(SpeakerDevice{d.deviceId, d.label});
  co_return out;
}

std::optional<QString> tickedCameraId(const QList<CameraDevice>& cameras, const std::optional<QString>& chosen) {
  // first() below needs a list with at least one entry.
  if (cameras.isEmpty()) return std::nullopt;
  if (const auto ticked = tickedOf(cameras, chosen)) return ticked;
  return cameras.first().deviceId;
}

// Lower-casing comes first because the words are lower case: "Permission Denied" matches
// "permission" and gives denied, while "device busy" matches none and gives failed.
CameraRefusal cameraRefusalOf(const QString& errorText) {
  const QString text = errorText.toLower();
  for (const char* word : {"notallowed", "permission", "denied", "not allowed"}) {
    if (text.contains(QLatin1String(word))) return CameraRefusal::denied;
  }
  return CameraRefusal::failed;
}

CameraRefusal cameraRefusalOf(const std::exception_ptr& error) { return cameraRefusalOf(describeException(error)); }

CameraRefusalLineSpec cameraRefusalLine(const l10n::AppLocalizations& texts, CameraRefusal refusal) {
  // Only a refused permission carries the address of the system's settings page; other failures
  // get the text alone.
  if (refusal == CameraRefusal::denied) return {texts.text("cameraRefusalDenied"), kCameraSettingsUri};
  return {texts.text("cameraRefusalFailed"), std::nullopt};
}

QCoro::Task<void> CameraPreview::stop() {
  // The flag is set before the await, so a second call made while the track is still stopping
  // returns at once and does not wait for it.
  if (std::exchange(stopped_, true)) co_return;
  if (track_) co_await track_->stop();
}

// A view without a room key covers whichever room is held, so the answer does not depend on one
// call or channel.
bool LiveKitCameraChooser::isPublishingCamera() { return media_.view(std::nullopt).localCameraTrack() != nullptr; }

QCoro::Task<std::unique_ptr<CameraPreview>> LiveKitCameraChooser::openPreview(std::optional<QString> deviceId) {
  // The track is not published here. Destroying the preview does not stop it, so its owner has to
  // call stop().
  std::shared_ptr<calls::media::LocalTrack> track =
      co_await runtime_.createCameraTrack(calls::cameraCaptureOptionsFor(deviceId));
  co_return std::make_unique<CameraPreview>(std::move(track));
}

QCoro::Task<bool> LiveKitCameraChooser::switchLiveCamera(std::optional<QString> deviceId) {
  CameraChoice choice{deviceId};
  const ChoiceOutcome outcome = co_await media_.choose(std::move(choice));
  // Only this outcome is raised; the others fold into the returned bool. Without a device id the
  // message ends after its colon.
  if (outcome == ChoiceOutcome::wouldNotTake) {
    throw std::logic_error(
        QStringLiteral("the camera would not start: %1").arg(deviceId.value_or(QString())).toStdString());
  }
  co_return outcome == ChoiceOutcome::moved;
}

CameraPause::CameraPause(std::shared_ptr<CameraVerbs> camera, WindowHidden windowHidden, bool enabled)
    : camera_(std::move(camera)) {
  // Without a subscription want() never runs with true, so paused_ stays false and dispose() has
  // nothing to resume.
  if (!enabled || !windowHidden) return;
  subscription_ = windowHidden([this](bool hidden) { want(hidden); });
}

void CameraPause::want(bool paused) {
  // Only changes are sent: hidden, hidden, shown gives two requests, one pause and one resume.
  if (paused == paused_ || !camera_) return;
  paused_ = paused;
  runDetached(QStringLiteral("pausing the camera"), pauseQuietly(camera_, paused));
}

void CameraPause::dispose() {
  // Cancelled first, so that no later window event can pause the camera again after the resume
  // below.
  subscription_.cancel();
  if (paused_) want(false);
}

// Everything but the flag is kept by reference and must outlive this object. The flag is only
// reported by canPickOutput(); pickSpeaker does not check it.
AudioDevicePicks::AudioDevicePicks(MicrophoneDevices& microphones, settings::ChosenMicrophoneService& chosenMicrophone,
                                   SpeakerDevices& speakers, settings::ChosenSpeakerService& chosenSpeaker,
                                   RoomMedia& media, bool canPickOutput)
    : microphones_(microphones),
      chosenMicrophone_(chosenMicrophone),
      speakers_(speakers),
      chosenSpeaker_(chosenSpeaker),
      media_(media),
      canPickOutput_(canPickOutput) {}

QCoro::Task<QList<MicrophoneDevice>> AudioDevicePicks::microphones() {
  QList<MicrophoneDevice> listed;
  try {
    listed = co_await microphones_.audioInputs();
  } catch (...) {
    co_return QList<MicrophoneDevice>();
  }
  listed.removeIf([](const MicrophoneDevice& d) { return !listable(d.deviceId); });
  co_return listed;
}

QCoro::Task<QList<SpeakerDevice>> AudioDevicePicks::speakers() {
  QList<SpeakerDevice> listed;
  try {
    listed = co_await speakers_.audioOutputs();
  } catch (...) {
    co_return QList<SpeakerDevice>();
  }
  listed.removeIf([](const SpeakerDevice& d) { return !listable(d.deviceId); });
  co_return listed;
}

std::optional<QString> AudioDevicePicks::tickedMicrophone(const QList<MicrophoneDevice>& listed) const {
  return tickedOf(listed, chosenMicrophone_.deviceId());
}

std::optional<QString> AudioDevicePicks::tickedSpeaker(const QList<SpeakerDevice>& listed) const {
  return tickedOf(listed, chosenSpeaker_.deviceId());
}

QCoro::Task<ChoiceOutcome> AudioDevicePicks::pickMicrophone(QString deviceId) {
  return media_.choose(MicrophoneChoice{std::move(deviceId)});
}

QCoro::Task<ChoiceOutcome> AudioDevicePicks::pickSpeaker(QString deviceId) {
  return media_.choose(SpeakerChoice{std::move(deviceId)});
}

Subscription AudioDevicePicks::listenChosen(std::function<void()> listener) {
  if (!chosen_) {
    // Made at its first use.
    chosen_ = std::make_unique<Broadcast<std::monostate>>();
    watching_ = std::make_unique<QObject>();
    // The lambda captures this. The connections use watching_ as their context object, so they end
    // when it is destroyed along with this object.
    auto fire = [this] { chosen_->publish(std::monostate{}); };
    QObject::connect(&chosenMicrophone_, &settings::SettingsService::changed, watching_.get(), fire);
    QObject::connect(&chosenSpeaker_, &settings::SettingsService::changed, watching_.get(), fire);
  }
  return chosen_->listen([listener = std::move(listener)](const std::monostate&) { listener(); });
}

}  // namespace ravok::roommedia
