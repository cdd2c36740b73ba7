#pragma once
// Values of the call engine that the audio settings store: the noise-suppression level, the
// result of the high level's check, and the clamp of every playback volume.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace ravok {

enum class NoiseSuppressionLevel { off, medium, high };

QString noiseSuppressionLevelName(NoiseSuppressionLevel level);

// Clamps a playback volume to 0.0 .. 2.0. Not-a-number gives 1.0 (unchanged playback), so no
// NaN ever reaches the audio path or the store.
double clampOutputVolume(double volume);

// The outcome of the check of the high noise-suppression level.
struct HighCheck {
  bool passed = false;
  double burstMeanMs = 0;
  qint64 pacedLate = 0;
  double pacedWorstMs = 0;
  QString build;

  bool operator==(const HighCheck&) const = default;

  // The same check, not passed: High withdrawn after repeated fall-backs.
  HighCheck failed() const;
  // "HighCheck(passed, burst mean 4.2 ms, paced late 0, paced worst 7.5 ms, <build>)"
  QString toString() const;

  // Exactly the keys "passed", "burstMeanMs", "pacedLate", "pacedWorstMs" and "build".
  QJsonObject toJson() const;
  // A check only from an object with every key of the right type (other keys ignored).
  static std::optional<HighCheck> fromJson(const QJsonValue& json);
};

}  // namespace ravok
