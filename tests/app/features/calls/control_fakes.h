#pragma once
// The shared call controls' ports, scripted: devices the test lists, ticks and picks (each pick
// written down and answered with the outcome the test set), and noise suppression levels whose
// offer, fallback and pick outcomes the test sets.

#include <QStringList>

#include "shared/callcontrols/control_ports.h"

namespace ravok::callcontrols::test {

class FakeDevicePicks final : public DevicePicks {
 public:
  QCoro::Task<QList<roommedia::MicrophoneDevice>> microphones() override {
    co_return QList<roommedia::MicrophoneDevice>(mics);
  }
  QCoro::Task<QList<roommedia::SpeakerDevice>> speakers() override {
    co_return QList<roommedia::SpeakerDevice>(outputs);
  }
  bool picksSpeakers() const override { return true; }
  // A choice missing from the list ticks nothing: with chosenMic "usb" and only "bt" listed, the
  // result is nullopt.
  std::optional<QString> tickedMicrophone(const QList<roommedia::MicrophoneDevice>& listed) const override {
    for (const auto& m : listed)
      if (m.deviceId == chosenMic) return chosenMic;
    return std::nullopt;
  }
  std::optional<QString> tickedSpeaker(const QList<roommedia::SpeakerDevice>& listed) const override {
    for (const auto& s : listed)
      if (s.deviceId == chosenSpeaker) return chosenSpeaker;
    return std::nullopt;
  }
  // An empty id is logged as "microphone default". The log entry is written whatever the outcome,
  // so a refused pick still shows up.
  QCoro::Task<roommedia::ChoiceOutcome> pickMicrophone(std::optional<QString> id) override {
    picked << QStringLiteral("microphone ") + id.value_or(QStringLiteral("default"));
    co_return outcome;
  }
  QCoro::Task<roommedia::ChoiceOutcome> pickSpeaker(std::optional<QString> id) override {
    picked << QStringLiteral("speaker ") + id.value_or(QStringLiteral("default"));
    co_return outcome;
  }
  std::shared_ptr<calls::MicrophoneLevels> microphoneLevels() override { return nullptr; }

  QList<roommedia::MicrophoneDevice> mics;
  QList<roommedia::SpeakerDevice> outputs;
  QString chosenMic;
  QString chosenSpeaker;
  roommedia::ChoiceOutcome outcome = roommedia::ChoiceOutcome::moved;
  QStringList picked;
};

class FakeNoiseLevels final : public NoiseLevels {
  Q_OBJECT
 public:
  NoiseSuppressionLevel level() const override { return stored; }
  roommedia::HighOffered highOffered() const override { return offered; }
  bool fellBack() const override { return fell; }
  QCoro::Task<bool> isAvailable() override { co_return bool(available); }
  QCoro::Task<roommedia::NoiseSuppressionPick> pick(NoiseSuppressionLevel level) override {
    picks << int(level);
    // Every outcome except notOffered stores the level, and changed() fires before the caller gets
    // its answer.
    if (outcome != roommedia::NoiseSuppressionPick::notOffered) {
      stored = level;
      emit changed();
    }
    co_return outcome;
  }
  void setOffered(roommedia::HighOffered next) {
    offered = next;
    emit changed();
  }
  // fell is set before either signal, so listeners read the new value. Writing the field directly
  // emits nothing.
  void fallBack(bool on) {
    fell = on;
    emit changed();
    emit fellBackChanged(on);
  }

  NoiseSuppressionLevel stored = NoiseSuppressionLevel::medium;
  roommedia::HighOffered offered = roommedia::HighOffered::unknown;
  bool fell = false;
  bool available = true;
  roommedia::NoiseSuppressionPick outcome = roommedia::NoiseSuppressionPick::engaged;
  QList<int> picks;
};

}  // namespace ravok::callcontrols::test
