#pragma once
// The voice and video page: the microphone, speaker and camera fields, the microphone's level line
// and test, noise suppression, automatic gain, the input mode and the mute and deafen shortcuts,
// the output volume, and the camera preview. Every choice is stored on this computer first and
// then applied to a call or voice channel that holds the room; only a choice the live call would
// not take shows a warning. The device lists are read once, when the page opens.
//
// The page reaches the call engine through `VoiceVideoSources`, which the composition adapts.
//
// Main thread. Every step after a wait checks that the page still exists.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/calls/media/video_track_ref.h"
#include "core/roommedia/device_picks.h"
#include "core/settings/simple_settings.h"
#include "features/settings/preference_view_models.h"
#include "features/settings/shortcut_controls.h"
#include "shared/callcontrols/call_controls.h"

namespace ravok::settings_screens {

// The call engine as the page reaches it.
class VoiceVideoSources : public QObject {
  Q_OBJECT
 public:
  using Levels = std::function<void(double)>;
  using QObject::QObject;

  // Cameras in the platform's order; a failure propagates.
  virtual QCoro::Task<QList<roommedia::CameraDevice>> cameras() = 0;
  // Without the system's "default" entry; empty when listing fails.
  virtual QCoro::Task<QList<roommedia::MicrophoneDevice>> microphones() = 0;
  virtual QCoro::Task<QList<roommedia::SpeakerDevice>> speakers() = 0;
  virtual bool picksSpeakers() const = 0;
  virtual std::optional<QString> chosenMicrophone() const = 0;
  virtual std::optional<QString> chosenSpeaker() const = 0;
  virtual std::optional<QString> chosenCamera() const = 0;
  // Stored first, then applied to a live call or voice channel.
  virtual QCoro::Task<roommedia::ChoiceOutcome> pickMicrophone(std::optional<QString> deviceId) = 0;
  virtual QCoro::Task<roommedia::ChoiceOutcome> pickSpeaker(std::optional<QString> deviceId) = 0;
  virtual QCoro::Task<void> setCamera(std::optional<QString> deviceId) = 0;
  // Throws when the live camera would not take it.
  virtual QCoro::Task<bool> switchLiveCamera(std::optional<QString> deviceId) = 0;
  virtual QCoro::Task<std::unique_ptr<roommedia::CameraPreview>> openPreview(std::optional<QString> deviceId) = 0;
  // The own camera of the call or voice channel that holds the room is on, and its track.
  virtual bool ownCameraOn() const = 0;
  virtual calls::media::VideoTrackRef liveCamera() = 0;
  virtual QCoro::Task<roommedia::ChoiceOutcome> chooseAutoGain(bool on) = 0;
  // The microphone test.
  virtual bool testRunning() const = 0;
  virtual bool testFailed() const = 0;
  // A call or voice channel holds the room.
  virtual bool roomTaken() const = 0;
  virtual void startTest() = 0;
  virtual void stopTest() = 0;
  [[nodiscard]] virtual Subscription listenTestLevels(Levels levels) = 0;
  // The room microphone's level every 100 ms while listened to; 0 without a microphone.
  [[nodiscard]] virtual Subscription listenRoomLevels(Levels levels) = 0;

 signals:
  // The chosen camera, microphone or speaker changed.
  void chosenChanged();
  void ownCameraChanged();
  // The test started, stopped or failed, or the room was taken or left.
  void testChanged();
};

// What a device field shows: empty before its list comes, the empty-list line for an empty list,
// else the ticked device's label or "System default".
struct DeviceFieldText {
  QString text;
  bool muted = false;  // neither a device nor "System default"
  bool opens = false;
  bool operator==(const DeviceFieldText&) const = default;
};
enum class DeviceKind { microphone, speaker, camera };
struct DeviceEntry {
  QString id;
  QString label;
};
// A blank label takes the kind's word.
QList<DeviceEntry> deviceEntries(const l10n::AppLocalizations& texts, DeviceKind kind,
                                 const QList<std::pair<QString, QString>>& listed);
DeviceFieldText deviceFieldText(const l10n::AppLocalizations& texts, DeviceKind kind,
                                const std::optional<QList<DeviceEntry>>& entries, const std::optional<QString>& ticked);

// The level line's stream: the room's microphone while the test is not running, the test's while
// it runs (and its closing 0 after), subscribed while somebody listens.
class MicLevelStream {
 public:
  MicLevelStream(VoiceVideoSources& sources) : sources_(sources) {}
  [[nodiscard]] Subscription listen(std::function<void(double)> listener);

 private:
  struct Shared;
  VoiceVideoSources& sources_;
  std::shared_ptr<Shared> shared_;
};

struct VoiceVideoParts {
  VoiceVideoSources* sources = nullptr;
  settings::OutputVolumeService* volume = nullptr;
  settings::AutoGainControlService* autoGain = nullptr;
  // The shortcut controls; without a push-to-talk setting they are left out.
  ShortcutControlParts shortcuts;
};

class VoiceVideoSettingsModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  // The page's fixed words in the current language.
  Q_PROPERTY(QString voiceWord READ voiceWord NOTIFY changed FINAL)
  Q_PROPERTY(QString videoWord READ videoWord NOTIFY changed FINAL)
  Q_PROPERTY(QString microphoneWord READ microphoneWord NOTIFY changed FINAL)
  Q_PROPERTY(QString outputWord READ outputWord NOTIFY changed FINAL)
  Q_PROPERTY(QString cameraWord READ cameraWord NOTIFY changed FINAL)
  Q_PROPERTY(QString autoGainWord READ autoGainWord NOTIFY changed FINAL)
  Q_PROPERTY(QString autoGainHelpWord READ autoGainHelpWord NOTIFY changed FINAL)
  Q_PROPERTY(QString outputVolumeWord READ outputVolumeWord NOTIFY changed FINAL)
  Q_PROPERTY(QString resetVolumeWord READ resetVolumeWord NOTIFY changed FINAL)
  Q_PROPERTY(QString volumeHelpWord READ volumeHelpWord NOTIFY changed FINAL)
  Q_PROPERTY(QString testVideoWord READ testVideoWord NOTIFY changed FINAL)
  Q_PROPERTY(QString stopWord READ stopWord NOTIFY changed FINAL)
  Q_PROPERTY(QString openSettingsWord READ openSettingsWord NOTIFY changed FINAL)
  Q_PROPERTY(QString cameraOnWord READ cameraOnWord NOTIFY changed FINAL)
  Q_PROPERTY(QString footnoteWord READ footnoteWord NOTIFY changed FINAL)
  Q_PROPERTY(QString testMicrophoneWord READ testMicrophoneWord NOTIFY changed FINAL)
  Q_PROPERTY(QVariantMap microphoneField READ microphoneField NOTIFY changed FINAL)
  Q_PROPERTY(QVariantMap speakerField READ speakerField NOTIFY changed FINAL)
  Q_PROPERTY(QVariantMap cameraField READ cameraField NOTIFY changed FINAL)
  Q_PROPERTY(bool speakerShown READ speakerShown CONSTANT FINAL)
  Q_PROPERTY(ravok::callcontrols::MicLevelModel* micLevel READ micLevel CONSTANT FINAL)
  Q_PROPERTY(bool testRunning READ testRunning NOTIFY changed FINAL)
  Q_PROPERTY(bool testEnabled READ testEnabled NOTIFY changed FINAL)
  Q_PROPERTY(QString testLine READ testLine NOTIFY changed FINAL)
  Q_PROPERTY(QString testWarning READ testWarning NOTIFY changed FINAL)
  Q_PROPERTY(QString microphoneWarning READ microphoneWarning NOTIFY changed FINAL)
  Q_PROPERTY(bool autoGainOn READ autoGainOn NOTIFY changed FINAL)
  Q_PROPERTY(QString autoGainWarning READ autoGainWarning NOTIFY changed FINAL)
  Q_PROPERTY(double volume READ volume NOTIFY changed FINAL)
  Q_PROPERTY(QString volumeText READ volumeText NOTIFY changed FINAL)
  Q_PROPERTY(bool volumeResettable READ volumeResettable NOTIFY changed FINAL)
  Q_PROPERTY(bool shortcutsShown READ shortcutsShown CONSTANT FINAL)
  Q_PROPERTY(ravok::settings_screens::PushToTalkControlModel* pushToTalk READ pushToTalk CONSTANT FINAL)
  Q_PROPERTY(ravok::settings_screens::ToggleShortcutRowModel* muteRow READ muteRow CONSTANT FINAL)
  Q_PROPERTY(ravok::settings_screens::ToggleShortcutRowModel* deafenRow READ deafenRow CONSTANT FINAL)
  // The picture: the live own camera, else the open preview; empty without one.
  Q_PROPERTY(QVariant picture READ picture NOTIFY changed FINAL)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY changed FINAL)
  Q_PROPERTY(bool liveCamera READ liveCamera NOTIFY changed FINAL)
  Q_PROPERTY(bool previewOpen READ previewOpen NOTIFY changed FINAL)
  Q_PROPERTY(bool previewStarting READ previewStarting NOTIFY changed FINAL)
  Q_PROPERTY(QString cameraRefusal READ cameraRefusal NOTIFY changed FINAL)
  Q_PROPERTY(bool openSettingsShown READ openSettingsShown NOTIFY changed FINAL)
 public:
  VoiceVideoSettingsModel(SettingsEnv env, VoiceVideoParts parts, QObject* parent = nullptr);
  ~VoiceVideoSettingsModel() override;

  QString voiceWord() const { return env_.texts().text("voiceVideoVoice"); }
  QString videoWord() const { return env_.texts().text("voiceVideoVideo"); }
  QString microphoneWord() const { return env_.texts().text("voiceVideoMicrophone"); }
  QString outputWord() const { return env_.texts().text("voiceVideoOutput"); }
  QString cameraWord() const { return env_.texts().text("voiceVideoCamera"); }
  QString autoGainWord() const { return env_.texts().text("voiceVideoAutoGain"); }
  QString autoGainHelpWord() const { return env_.texts().text("voiceVideoAutoGainHelp"); }
  QString outputVolumeWord() const { return env_.texts().text("voiceVideoOutputVolume"); }
  QString resetVolumeWord() const {
    const l10n::AppLocalizations texts = env_.texts();
    return texts.text("voiceVideoResetVolume").arg(texts.text("voiceVideoPercent").arg(100));
  }
  QString volumeHelpWord() const { return env_.texts().text("voiceVideoVolumeHelp"); }
  QString testVideoWord() const { return env_.texts().text("voiceVideoTestVideo"); }
  QString stopWord() const { return env_.texts().text("voiceVideoStop"); }
  QString openSettingsWord() const { return env_.texts().text("voiceVideoOpenSettings"); }
  QString cameraOnWord() const { return env_.texts().text("voiceVideoCameraOn"); }
  QString footnoteWord() const { return env_.texts().text("voiceVideoFootnote"); }
  QString testMicrophoneWord() const {
    return env_.texts().text(testRunning() ? "voiceVideoStopTest" : "voiceVideoTestMicrophone");
  }
  QVariantMap microphoneField() const;
  QVariantMap speakerField() const;
  QVariantMap cameraField() const;
  DeviceFieldText fieldOf(DeviceKind kind) const;
  bool speakerShown() const { return sources_.picksSpeakers(); }
  callcontrols::MicLevelModel* micLevel() const { return line_; }
  bool testRunning() const { return sources_.testRunning(); }
  bool testEnabled() const { return !sources_.roomTaken(); }
  QString testLine() const;
  QString testWarning() const;
  QString microphoneWarning() const;
  bool autoGainOn() const { return parts_.autoGain && parts_.autoGain->isOn(); }
  QString autoGainWarning() const;
  double volume() const { return parts_.volume ? parts_.volume->volume() : 1.0; }
  QString volumeText() const;
  bool volumeResettable() const { return volume() != 1.0; }
  bool shortcutsShown() const { return pushToTalk_ != nullptr; }
  PushToTalkControlModel* pushToTalk() const { return pushToTalk_; }
  ToggleShortcutRowModel* muteRow() const { return mute_; }
  ToggleShortcutRowModel* deafenRow() const { return deafen_; }
  QVariant picture() const;
  bool hasPicture() const;
  bool liveCamera() const { return sources_.ownCameraOn(); }
  bool previewOpen() const { return preview_ != nullptr; }
  bool previewStarting() const { return starting_; }
  QString cameraRefusal() const;
  // This desktop has no camera privacy page to open.
  bool openSettingsShown() const { return false; }

  // The rows of a field's popover: [{key, label, ticked, id}] ("System default" first with
  // id null, for microphones and speakers).
  Q_INVOKABLE QVariantList rowsOf(int kind) const;
  // Opens the field's popover under `field` and passes the pick on.
  Q_INVOKABLE void openField(int kind, QQuickItem* field);
  // A row's id, or an invalid value for "System default".
  Q_INVOKABLE void choose(int kind, const QVariant& id);
  Q_INVOKABLE void toggleTest();
  Q_INVOKABLE void setAutoGain(bool on);
  // While the slider is dragged: the live volume; when the drag ends, stored.
  Q_INVOKABLE void dragVolume(double value);
  Q_INVOKABLE void endVolumeDrag(double value);
  Q_INVOKABLE void resetVolume();
  Q_INVOKABLE void startPreview();
  Q_INVOKABLE void stopPreview();
  // Out of sight, the test stops: nobody would hear themself in another screen.
  void setCovered(bool covered) override;

  // For tests: when the lists have all come.
  bool listed() const { return cameras_ && microphones_ && (!sources_.picksSpeakers() || speakers_); }
  QCoro::Task<void> picking(DeviceKind kind, std::optional<QString> id);

 private:
  void list();
  QCoro::Task<void> listCameras();
  QCoro::Task<void> listMicrophones();
  QCoro::Task<void> listSpeakers();
  QCoro::Task<void> openPopover(DeviceKind kind, QPointer<QQuickItem> field);
  QCoro::Task<void> chooseCamera(std::optional<QString> id);
  QCoro::Task<void> previewing();
  QCoro::Task<void> gaining(bool on);
  std::optional<QString> ticked(DeviceKind kind) const;
  const std::optional<QList<DeviceEntry>>& entries(DeviceKind kind) const;
  void closePreview();

  VoiceVideoParts parts_;
  VoiceVideoSources& sources_;
  std::optional<QList<DeviceEntry>> cameras_;
  std::optional<QList<DeviceEntry>> microphones_;
  std::optional<QList<DeviceEntry>> speakers_;
  std::unique_ptr<roommedia::CameraPreview> preview_;
  bool starting_ = false;
  std::optional<roommedia::CameraRefusal> refusal_;
  bool microphoneWouldNotTake_ = false;
  bool gainWouldNotTake_ = false;
  bool ownCamera_ = false;
  PushToTalkControlModel* pushToTalk_ = nullptr;
  ToggleShortcutRowModel* mute_ = nullptr;
  ToggleShortcutRowModel* deafen_ = nullptr;
  GlobalShortcutNotesModel* notes_ = nullptr;
  MicLevelStream levels_;
  callcontrols::MicLevelModel* line_ = nullptr;
  Subscription lineFeed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ravok::settings_screens
