#pragma once
// The cameras, microphones and speakers as the settings page, the call screens and the voice bar
// list and tick them, and how a pick reaches the live room: the device listers over the media
// stack, which entry is ticked, AudioDevicePicks, the camera chooser with its preview, the own
// camera's state value, the refusal of a failed camera start and its line, and CameraPause (off on
// the desktop: the camera keeps running while the window is hidden).
//
// Main thread. Listing failures give empty lists, pick failures come back as ChoiceOutcomes; a
// live camera switch the room would not take is the one failure raised (a std::logic_error).

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/calls/media/media_types.h"
#include "core/calls/room_runtime.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/settings/simple_settings.h"
#include "l10n/app_localizations.h"

namespace ravok::roommedia {

struct CameraDevice {
  QString deviceId;
  QString label;
  bool operator==(const CameraDevice&) const = default;
};
struct MicrophoneDevice {
  QString deviceId;
  QString label;
  bool operator==(const MicrophoneDevice&) const = default;
};
struct SpeakerDevice {
  QString deviceId;
  QString label;
  bool operator==(const SpeakerDevice&) const = default;
};

// The media stack's devices of every kind, in its order.
using MediaDeviceLister = std::function<QCoro::Task<QList<calls::media::MediaDevice>>()>;
MediaDeviceLister runtimeDevices(calls::RoomRuntime& runtime);

class CameraDevices {
 public:
  virtual ~CameraDevices() = default;
  virtual QCoro::Task<QList<CameraDevice>> videoInputs() = 0;
};
class MicrophoneDevices {
 public:
  virtual ~MicrophoneDevices() = default;
  virtual QCoro::Task<QList<MicrophoneDevice>> audioInputs() = 0;
};
class SpeakerDevices {
 public:
  virtual ~SpeakerDevices() = default;
  virtual QCoro::Task<QList<SpeakerDevice>> audioOutputs() = 0;
};

class LiveKitCameraDevices final : public CameraDevices {
 public:
  explicit LiveKitCameraDevices(MediaDeviceLister list) : list_(std::move(list)) {}
  QCoro::Task<QList<CameraDevice>> videoInputs() override;

 private:
  MediaDeviceLister list_;
};
class LiveKitMicrophoneDevices final : public MicrophoneDevices {
 public:
  explicit LiveKitMicrophoneDevices(MediaDeviceLister list) : list_(std::move(list)) {}
  QCoro::Task<QList<MicrophoneDevice>> audioInputs() override;

 private:
  MediaDeviceLister list_;
};
class LiveKitSpeakerDevices final : public SpeakerDevices {
 public:
  explicit LiveKitSpeakerDevices(MediaDeviceLister list) : list_(std::move(list)) {}
  QCoro::Task<QList<SpeakerDevice>> audioOutputs() override;

 private:
  MediaDeviceLister list_;
};

// --- camera ---

enum class CameraFacing { front, back };
enum class CameraFit { contain, coverTopBiased };
enum class CameraRefusal { denied, failed };

// None without cameras; the chosen id when listed; else the first camera's.
std::optional<QString> tickedCameraId(const QList<CameraDevice>& cameras, const std::optional<QString>& chosen);

// `denied` when the error's text, in lower case, holds "notallowed", "permission", "denied" or
// "not allowed"; else `failed` (the desktop has no browser to ask further).
CameraRefusal cameraRefusalOf(const QString& errorText);
CameraRefusal cameraRefusalOf(const std::exception_ptr& error);

struct CameraRefusalLineSpec {
  QString text;
  std::optional<QString> settingsAddress;
  bool operator==(const CameraRefusalLineSpec&) const = default;
};
inline const QString kCameraSettingsUri = QStringLiteral("ms-settings:privacy-webcam");
CameraRefusalLineSpec cameraRefusalLine(const l10n::AppLocalizations& texts, CameraRefusal refusal);

struct LocalCameraState {
  bool on = false;
  bool pending = false;
  std::optional<CameraRefusal> refusal;
  std::optional<CameraFacing> facing;
  static LocalCameraState off() { return {}; }
  LocalCameraState copyWith(std::optional<CameraFacing> newFacing) const {
    LocalCameraState next = *this;
    next.facing = newFacing;
    return next;
  }
  bool operator==(const LocalCameraState&) const = default;
};

// A camera picture of the settings page while the room does not publish the own camera.
class CameraPreview {
 public:
  explicit CameraPreview(std::shared_ptr<calls::media::LocalTrack> track) : track_(std::move(track)) {}
  const std::shared_ptr<calls::media::LocalTrack>& track() const { return track_; }
  // Stops the track once; later calls do nothing.
  QCoro::Task<void> stop();
  bool isStopped() const { return stopped_; }

 private:
  std::shared_ptr<calls::media::LocalTrack> track_;
  bool stopped_ = false;
};

class LiveKitCameraChooser {
 public:
  LiveKitCameraChooser(RoomMedia& media, calls::RoomRuntime& runtime) : media_(media), runtime_(runtime) {}

  bool isPublishingCamera();
  // Failures reach the caller.
  QCoro::Task<std::unique_ptr<CameraPreview>> openPreview(std::optional<QString> deviceId);
  // True when the live camera moved; false for any outcome but "would not take", which throws
  // "the camera would not start: <id>".
  QCoro::Task<bool> switchLiveCamera(std::optional<QString> deviceId);

 private:
  RoomMedia& media_;
  calls::RoomRuntime& runtime_;
};

// Pauses the own camera while the window is hidden, on builds that ask for it; the desktop does
// not, so there it only holds its switch.
class CameraPause {
 public:
  using WindowHidden = std::function<Subscription(std::function<void(bool hidden)>)>;
  static constexpr bool kDesktopPauses = false;

  CameraPause(std::shared_ptr<CameraVerbs> camera, WindowHidden windowHidden, bool enabled = kDesktopPauses);
  ~CameraPause() { dispose(); }
  void dispose();

 private:
  void want(bool paused);

  std::shared_ptr<CameraVerbs> camera_;
  Subscription subscription_;
  bool paused_ = false;
};

// --- audio devices ---

inline const QString kMicSettingsUri = QStringLiteral("ms-settings:privacy-microphone");
inline bool micSettingsReachable() { return !kMicSettingsUri.isEmpty(); }

class AudioDevicePicks {
 public:
  AudioDevicePicks(MicrophoneDevices& microphones, settings::ChosenMicrophoneService& chosenMicrophone,
                   SpeakerDevices& speakers, settings::ChosenSpeakerService& chosenSpeaker, RoomMedia& media,
                   bool canPickOutput = true);

  // Without the system's "default" entry and entries without an id; empty when listing fails.
  QCoro::Task<QList<MicrophoneDevice>> microphones();
  QCoro::Task<QList<SpeakerDevice>> speakers();
  // The chosen id when listed; none (the "System default" entry) otherwise.
  std::optional<QString> tickedMicrophone(const QList<MicrophoneDevice>& listed) const;
  std::optional<QString> tickedSpeaker(const QList<SpeakerDevice>& listed) const;
  QCoro::Task<ChoiceOutcome> pickMicrophone(QString deviceId);
  QCoro::Task<ChoiceOutcome> pickSpeaker(QString deviceId);
  std::shared_ptr<calls::MicrophoneLevels> microphoneLevels() { return media_.microphoneLevels(); }
  bool canPickOutput() const { return canPickOutput_; }
  // Fires when either chosen device changes.
  [[nodiscard]] Subscription listenChosen(std::function<void()> listener);

 private:
  MicrophoneDevices& microphones_;
  settings::ChosenMicrophoneService& chosenMicrophone_;
  SpeakerDevices& speakers_;
  settings::ChosenSpeakerService& chosenSpeaker_;
  RoomMedia& media_;
  bool canPickOutput_;
  std::unique_ptr<QObject> watching_;
  std::unique_ptr<Broadcast<std::monostate>> chosen_;
};

}  // namespace ravok::roommedia
