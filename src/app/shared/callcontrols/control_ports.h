#pragma once
// What the call and voice controls reach of the call engine, each as a small port: the audio
// device picks (lists, ticks, picks and the room microphone's levels) and the noise suppression
// levels (the stored level, High's offer, the fallback flag, availability and picks), with the
// adapters of the engine's own (AppDevicePicks, AppNoiseLevels).
//
// Main thread. Lists that cannot be read are empty; picks report their outcome.

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/roommedia/device_picks.h"
#include "core/roommedia/noise_suppression_levels.h"

namespace ravok::callcontrols {

class DevicePicks {
 public:
  virtual ~DevicePicks() = default;
  virtual QCoro::Task<QList<roommedia::MicrophoneDevice>> microphones() = 0;
  virtual QCoro::Task<QList<roommedia::SpeakerDevice>> speakers() = 0;
  // Whether speakers are picked at all (the desktop's).
  virtual bool picksSpeakers() const = 0;
  // The chosen device's id when it is listed; none ticks "System default".
  virtual std::optional<QString> tickedMicrophone(const QList<roommedia::MicrophoneDevice>& listed) const = 0;
  virtual std::optional<QString> tickedSpeaker(const QList<roommedia::SpeakerDevice>& listed) const = 0;
  // None: the system default.
  virtual QCoro::Task<roommedia::ChoiceOutcome> pickMicrophone(std::optional<QString> deviceId) = 0;
  virtual QCoro::Task<roommedia::ChoiceOutcome> pickSpeaker(std::optional<QString> deviceId) = 0;
  // The room microphone's level every 100 ms while listened; none without a room media.
  virtual std::shared_ptr<calls::MicrophoneLevels> microphoneLevels() = 0;
};

class NoiseLevels : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual NoiseSuppressionLevel level() const = 0;
  virtual roommedia::HighOffered highOffered() const = 0;
  virtual bool fellBack() const = 0;
  // False when the engine does not answer.
  virtual QCoro::Task<bool> isAvailable() = 0;
  virtual QCoro::Task<roommedia::NoiseSuppressionPick> pick(NoiseSuppressionLevel level) = 0;

 signals:
  // The level, the offer or the fallback changed.
  void changed();
  void fellBackChanged(bool fellBack);
};

// --- the engine's behind the ports ---

class AppDevicePicks final : public DevicePicks {
 public:
  explicit AppDevicePicks(roommedia::AudioDevicePicks& picks) : picks_(picks) {}
  QCoro::Task<QList<roommedia::MicrophoneDevice>> microphones() override { return picks_.microphones(); }
  QCoro::Task<QList<roommedia::SpeakerDevice>> speakers() override { return picks_.speakers(); }
  bool picksSpeakers() const override { return picks_.canPickOutput(); }
  std::optional<QString> tickedMicrophone(const QList<roommedia::MicrophoneDevice>& listed) const override {
    return picks_.tickedMicrophone(listed);
  }
  std::optional<QString> tickedSpeaker(const QList<roommedia::SpeakerDevice>& listed) const override {
    return picks_.tickedSpeaker(listed);
  }
  QCoro::Task<roommedia::ChoiceOutcome> pickMicrophone(std::optional<QString> deviceId) override {
    return picks_.pickMicrophone(deviceId.value_or(QString()));
  }
  QCoro::Task<roommedia::ChoiceOutcome> pickSpeaker(std::optional<QString> deviceId) override {
    return picks_.pickSpeaker(deviceId.value_or(QString()));
  }
  std::shared_ptr<calls::MicrophoneLevels> microphoneLevels() override { return picks_.microphoneLevels(); }

 private:
  roommedia::AudioDevicePicks& picks_;
};

class AppNoiseLevels final : public NoiseLevels {
  Q_OBJECT
 public:
  explicit AppNoiseLevels(roommedia::NoiseSuppressionLevels& levels, QObject* parent = nullptr);
  NoiseSuppressionLevel level() const override { return levels_ ? levels_->level() : NoiseSuppressionLevel::medium; }
  roommedia::HighOffered highOffered() const override {
    return levels_ ? levels_->highOffered() : roommedia::HighOffered::unknown;
  }
  bool fellBack() const override { return levels_ && levels_->fellBack(); }
  QCoro::Task<bool> isAvailable() override;
  QCoro::Task<roommedia::NoiseSuppressionPick> pick(NoiseSuppressionLevel level) override;

 private:
  QPointer<roommedia::NoiseSuppressionLevels> levels_;
};

}  // namespace ravok::callcontrols
