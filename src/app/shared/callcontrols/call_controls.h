#pragma once
// The controls the call and voice screens share, and the settings page's noise control: the
// audio devices menu behind its chevron (microphones, the microphone's level, noise suppression,
// speakers and the way to the settings), the microphone level line, the noise suppression level
// control with its line and warnings, and the toasts of a call that fell back from High.
//
// QML finds the app's device picks, noise levels and overlays through the `CallControlsKit`
// singleton that the composition installs; the models take them from it when QML makes them.
//
// Main thread. Every step after a wait checks that its control still exists.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <functional>

#include "core/base/broadcast.h"
#include "l10n/app_localizations.h"
#include "shared/callcontrols/control_ports.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::callcontrols {

// The description of a level.
QString noiseSuppressionLevelLine(const l10n::AppLocalizations& texts, NoiseSuppressionLevel level);

// The control's status row: the first that applies of the engine missing, High falling back in
// this call, High not offered, High being checked.
struct NoiseStatus {
  enum class Kind { none, checking, warning };
  Kind kind = Kind::none;
  QString text;
  bool operator==(const NoiseStatus&) const = default;
};
NoiseStatus noiseStatusOf(const l10n::AppLocalizations& texts, std::optional<bool> engineAvailable,
                          NoiseSuppressionLevel stored, bool fellBack, roommedia::HighOffered offered);

// The menu's toast for a pick, or none.
std::optional<QString> noisePickToast(const l10n::AppLocalizations& texts, NoiseSuppressionLevel level,
                                      roommedia::NoiseSuppressionPick pick);

class CallControlsKit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  struct Parts {
    DevicePicks* picks = nullptr;
    NoiseLevels* noise = nullptr;
    design::OverlayPresenter* overlays = nullptr;
    l10n::Translations* translations = nullptr;
    // The voice and video settings, over `context`.
    std::function<void(QObject* context)> openVoiceVideoSettings;
  };

  explicit CallControlsKit(Parts parts, QObject* parent = nullptr) : QObject(parent), parts_(std::move(parts)) {}
  static void install(CallControlsKit* kit);
  static CallControlsKit* create(QQmlEngine* qml, QJSEngine* js);
  static CallControlsKit* current();

  const Parts& parts() const { return parts_; }
  l10n::AppLocalizations texts() const;
  void toastFailure(const QString& line) const;

  // The desktop picks audio devices in calls: the chevron shows.
  Q_INVOKABLE bool picksAudioDevices() const { return true; }
  // The audio devices menu at `chevron`.
  Q_INVOKABLE void openAudioDevices(QQuickItem* chevron);
  QCoro::Task<void> runAudioDevices(QPointer<QQuickItem> chevron);

 private:
  Parts parts_;
};

// The rows of the audio devices menu, read once per opening.
class AudioDeviceMenuModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The audio devices menu makes it")
  Q_PROPERTY(QVariantList inputs READ inputs CONSTANT FINAL)
  Q_PROPERTY(QVariantList outputs READ outputs CONSTANT FINAL)
  Q_PROPERTY(bool speakersShown READ speakersShown CONSTANT FINAL)
  Q_PROPERTY(bool settingsShown READ settingsShown CONSTANT FINAL)

 public:
  AudioDeviceMenuModel(const l10n::AppLocalizations& texts, const QList<roommedia::MicrophoneDevice>& microphones,
                       std::optional<QString> tickedMicrophone, std::optional<QList<roommedia::SpeakerDevice>> speakers,
                       std::optional<QString> tickedSpeaker, QObject* parent = nullptr);

  // [{key, label, accessibleLabel, ticked, focused, choice}]: "System default" first, then each
  // device; `choice` is what the row closes the menu with.
  QVariantList inputs() const { return inputs_; }
  QVariantList outputs() const { return outputs_; }
  bool speakersShown() const { return speakersShown_; }
  bool settingsShown() const { return true; }

 private:
  QVariantList inputs_;
  QVariantList outputs_;
  bool speakersShown_ = false;
};

// The room microphone's level as the line draws it: each value as it comes, its square root.
class MicLevelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double shownLevel READ shownLevel NOTIFY shownLevelChanged FINAL)

 public:
  // Over the kit's room microphone levels.
  explicit MicLevelModel(QObject* parent = nullptr);
  ~MicLevelModel() override;

  double shownLevel() const { return shownLevel_; }
  // Listens to `levels` instead (none: to nothing).
  void setLevels(std::shared_ptr<calls::MicrophoneLevels> levels);
  // One value of the stream.
  void take(double level);

 signals:
  void shownLevelChanged();

 private:
  std::shared_ptr<calls::MicrophoneLevels> levels_;
  Subscription subscription_;
  double shownLevel_ = 0;
};

class NoiseSuppressionLevelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool reportsPicks READ reportsPicks WRITE setReportsPicks NOTIFY changed FINAL)
  Q_PROPERTY(QString keyPrefix READ keyPrefix WRITE setKeyPrefix NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList options READ options NOTIFY changed FINAL)
  Q_PROPERTY(int selected READ selected NOTIFY changed FINAL)
  Q_PROPERTY(bool takesPicks READ takesPicks NOTIFY changed FINAL)
  Q_PROPERTY(QString line READ line NOTIFY changed FINAL)
  Q_PROPERTY(bool checking READ checking NOTIFY changed FINAL)
  Q_PROPERTY(bool warning READ warning NOTIFY changed FINAL)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed FINAL)

 public:
  // Over the kit's noise levels.
  explicit NoiseSuppressionLevelModel(QObject* parent = nullptr);
  NoiseSuppressionLevelModel(NoiseLevels* levels, l10n::Translations* translations, QObject* parent = nullptr);

  // The audio devices menu's control toasts the picks that did not take.
  bool reportsPicks() const { return reportsPicks_; }
  void setReportsPicks(bool on);
  // The segmented control's key; each option's is it, "-" and the level's name.
  QString keyPrefix() const { return keyPrefix_; }
  void setKeyPrefix(const QString& prefix);
  // [{value, label, enabled, pending, key}] for Off, Medium and High.
  QVariantList options() const;
  int selected() const;
  bool takesPicks() const { return engineAvailable_ != false; }
  QString line() const;
  bool checking() const { return status().kind == NoiseStatus::Kind::checking; }
  bool warning() const { return status().kind == NoiseStatus::Kind::warning; }
  QString statusText() const { return status().text; }
  std::optional<bool> engineAvailable() const { return engineAvailable_; }

  Q_INVOKABLE void pick(int level);
  QCoro::Task<void> picking(NoiseSuppressionLevel level);

  // Each pick's level and outcome.
  std::function<void(NoiseSuppressionLevel, roommedia::NoiseSuppressionPick)> onPicked;

 signals:
  void changed();

 private:
  void attach();
  QCoro::Task<void> ask();
  NoiseStatus status() const;
  l10n::AppLocalizations texts() const;

  QPointer<NoiseLevels> levels_;
  QPointer<l10n::Translations> translations_;
  std::optional<bool> engineAvailable_;
  bool reportsPicks_ = false;
  QString keyPrefix_;
};

// Toasts "High noise suppression couldn't keep up, …" each time a call or voice room falls back
// from High, while it lives.
class NoiseSuppressionFallbackToasts : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(FallbackToastWatch)

 public:
  // Over the kit's noise levels and overlays.
  explicit NoiseSuppressionFallbackToasts(QObject* parent = nullptr);
  NoiseSuppressionFallbackToasts(NoiseLevels* levels, design::OverlayPresenter* overlays,
                                 l10n::Translations* translations, QObject* parent = nullptr);

 private:
  void attach(NoiseLevels* levels);

  design::OverlayPresenter* overlays_ = nullptr;
  QPointer<l10n::Translations> translations_;
};

}  // namespace ravok::callcontrols
