/*
 * Gives the stored audio values their text and JSON forms and bounds playback volumes. toJson and
 * fromJson are a pair that must agree on keys and types, since fromJson refuses the whole object
 * when one field does not fit.
 */
#include "core/values/audio_values.h"

#include <cmath>

#include "core/base/json_read.h"

namespace ravok {

QString noiseSuppressionLevelName(NoiseSuppressionLevel level) {
  switch (level) {
    case NoiseSuppressionLevel::off:
      return QStringLiteral("off");
    case NoiseSuppressionLevel::medium:
      return QStringLiteral("medium");
    case NoiseSuppressionLevel::high:
      return QStringLiteral("high");
  }
  // Reached only with a value outside the enum, which then reads as medium.
  return QStringLiteral("medium");
}

double clampOutputVolume(double volume) {
  // NaN compares false with both bounds, so without this test it would fall through and be
  // returned.
  if (std::isnan(volume)) return 1.0;
  if (volume < 0.0) return 0.0;
  if (volume > 2.0) return 2.0;
  return volume;
}

HighCheck HighCheck::failed() const {
  HighCheck copy = *this;
  copy.passed = false;
  return copy;
}

QString HighCheck::toString() const {
  // All five texts go in through one arg call, so a "%1" inside build is not taken for a
  // placeholder.
  return QStringLiteral("HighCheck(%1, burst mean %2 ms, paced late %3, paced worst %4 ms, %5)")
      .arg(passed ? QStringLiteral("passed") : QStringLiteral("failed"), QString::number(burstMeanMs),
           QString::number(pacedLate), QString::number(pacedWorstMs), build);
}

QJsonObject HighCheck::toJson() const {
  return QJsonObject{{QStringLiteral("passed"), passed},
                     {QStringLiteral("burstMeanMs"), burstMeanMs},
                     {QStringLiteral("pacedLate"), pacedLate},
                     {QStringLiteral("pacedWorstMs"), pacedWorstMs},
                     {QStringLiteral("build"), build}};
}

std::optional<HighCheck> HighCheck::fromJson(const QJsonValue& json) {
  if (!json.isObject()) return std::nullopt;
  const QJsonObject o = json.toObject();
  const QJsonValue passed = o.value(QStringLiteral("passed"));
  const QJsonValue burst = o.value(QStringLiteral("burstMeanMs"));
  const QJsonValue late = o.value(QStringLiteral("pacedLate"));
  const QJsonValue worst = o.value(QStringLiteral("pacedWorstMs"));
  const QJsonValue build = o.value(QStringLiteral("build"));
  // A missing key reads as Undefined, which is no bool, number or string. pacedLate must be whole
  // because it is cast to qint64 below.
  if (!passed.isBool() || !burst.isDouble() || !json::isInteger(late) || !worst.isDouble() || !build.isString()) {
    return std::nullopt;
  }
  return HighCheck{passed.toBool(), burst.toDouble(), static_cast<qint64>(late.toDouble()), worst.toDouble(),
                   build.toString()};
}

}  // namespace ravok
