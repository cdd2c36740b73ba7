#pragma once
// The app's side of the noise-suppression plug-in: the only code that talks to it, over the
// method channel "ravok_noise_suppression". Every call checks the type of the plug-in's reply;
// a reply of another type, a missing handler, an error reply or anything thrown gives none (or
// false, or `unavailable`) and is not reported: noise suppression never fails a call or a room.
//
// Main thread. No state of its own.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/method_channel.h"
#include "core/values/audio_values.h"

namespace ravok::calls {

inline constexpr char noiseSuppressionChannel[] = "ravok_noise_suppression";

// The plug-in's answer to a level: engaged, Medium running where High was asked, or unavailable.
enum class NoiseSuppressionOutcome { engaged, mediumInstead, unavailable };

// The two ways the plug-in leaves High on its own; wire keys "late" and "badSamples".
enum class NoiseSuppressionDrop { late, badSamples };

// What the plug-in reports running: the level and how often it fell back from High.
struct NoiseSuppressionRunning {
  NoiseSuppressionLevel level = NoiseSuppressionLevel::off;
  QMap<NoiseSuppressionDrop, qint64> drops;  // a missing count reads as 0

  qint64 dropped(NoiseSuppressionDrop drop) const { return drops.value(drop, 0); }
  // "NoiseSuppressionRunning(medium, {late: 0, badSamples: 2})"
  QString toString() const;
  bool operator==(const NoiseSuppressionRunning& other) const;
};

// A level name back: "off", "medium", "high"; none for anything else.
std::optional<NoiseSuppressionLevel> noiseSuppressionLevelNamed(const QString& name);

class NoiseSuppressionEngine {
 public:
  explicit NoiseSuppressionEngine(MethodChannel channel = MethodChannel(QString::fromLatin1(noiseSuppressionChannel)));

  // Whether the plug-in's engine is set up and the audio processing reachable.
  QCoro::Task<bool> isAvailable();
  // Hands the high model's weights over; true only when the plug-in answers "prepared".
  QCoro::Task<bool> prepareHigh(QByteArray weights);
  // The build text of the loaded high model.
  QCoro::Task<std::optional<QString>> engineBuild();
  // Runs the timing check of the high model.
  QCoro::Task<std::optional<HighCheck>> checkHigh();
  QCoro::Task<NoiseSuppressionOutcome> setLevel(NoiseSuppressionLevel level);
  // None when the plug-in gives no report or names no known level.
  QCoro::Task<std::optional<NoiseSuppressionRunning>> running();

 private:
  // The reply when it is of the expected type; none otherwise and on any failure.
  QCoro::Task<std::optional<QVariant>> call(QString method, QVariant arguments, QMetaType::Type expected);

  MethodChannel channel_;
};

}  // namespace ravok::calls
