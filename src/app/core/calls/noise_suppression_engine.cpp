/*
 * Talks to the noise suppression over a method channel and turns its loosely typed replies into
 * typed values. Every request goes through call(), which reduces a failed invocation and a reply
 * of an unexpected type to the same empty result. Each public method then maps that empty result
 * to its own fallback: false, no value, or `unavailable`. Callers therefore cannot tell a failed
 * call from a malformed reply.
 */
#include "core/calls/noise_suppression_engine.h"

#include <QJsonValue>

namespace ravok::calls {

namespace {

const QString lateKey = QStringLiteral("late");
const QString badSamplesKey = QStringLiteral("badSamples");

// A missing map entry is an invalid QVariant and fails this test, as do booleans, doubles and
// numeric strings, so no conversion turns them into a count.
bool isInteger(const QVariant& value) {
  const int type = value.typeId();
  return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
         type == QMetaType::ULongLong;
}

}  // namespace

// Inverts noiseSuppressionLevelName by trying each level, so the spelling is kept in one place.
// The match is case-sensitive, and a new level must be added to this list to be recognised.
std::optional<NoiseSuppressionLevel> noiseSuppressionLevelNamed(const QString& name) {
  for (const NoiseSuppressionLevel level :
       {NoiseSuppressionLevel::off, NoiseSuppressionLevel::medium, NoiseSuppressionLevel::high}) {
    if (noiseSuppressionLevelName(level) == name) return level;
  }
  return std::nullopt;
}

// Lists a count only when its key is in the map, so a stored zero is shown and an absent one is
// not: one late entry of 3 ends in "{late: 3})", no entries in "{})".
QString NoiseSuppressionRunning::toString() const {
  QStringList counts;
  if (drops.contains(NoiseSuppressionDrop::late))
    counts.append(lateKey + ": " + QString::number(drops.value(NoiseSuppressionDrop::late)));
  if (drops.contains(NoiseSuppressionDrop::badSamples)) {
    counts.append(badSamplesKey + ": " + QString::number(drops.value(NoiseSuppressionDrop::badSamples)));
  }
  return QStringLiteral("NoiseSuppressionRunning(%1, {%2})").arg(noiseSuppressionLevelName(level), counts.join(", "));
}

// Compares the kinds of drop one by one, so a new kind needs its own term here.
bool NoiseSuppressionRunning::operator==(const NoiseSuppressionRunning& other) const {
  return level == other.level && dropped(NoiseSuppressionDrop::late) == other.dropped(NoiseSuppressionDrop::late) &&
         dropped(NoiseSuppressionDrop::badSamples) == other.dropped(NoiseSuppressionDrop::badSamples);
}

NoiseSuppressionEngine::NoiseSuppressionEngine(MethodChannel channel) : channel_(std::move(channel)) {}

// The parameters are taken by value so that the coroutine frame owns them while it is suspended;
// references could outlive the caller's temporaries.
QCoro::Task<std::optional<QVariant>> NoiseSuppressionEngine::call(QString method, QVariant arguments,
                                                                  QMetaType::Type expected) {
  QVariant reply;
  try {
    reply = co_await channel_.invokeMethod(method, arguments);
  } catch (...) {
    co_return std::nullopt;
  }
  // The type must match exactly, with no conversion: an integer 1 is not accepted where a Bool is
  // expected.
  if (reply.typeId() != expected) co_return std::nullopt;
  co_return std::optional<QVariant>(reply);
}

QCoro::Task<bool> NoiseSuppressionEngine::isAvailable() {
  const std::optional<QVariant> reply = co_await call(QStringLiteral("isAvailable"), {}, QMetaType::Bool);
  co_return reply && reply->toBool();
}

QCoro::Task<bool> NoiseSuppressionEngine::prepareHigh(QByteArray weights) {
  const QVariantMap arguments{{QStringLiteral("weights"), weights}};
  const std::optional<QVariant> reply = co_await call(QStringLiteral("prepareHigh"), arguments, QMetaType::QString);
  // Only the exact text "prepared" counts as success; any other answer reads as false, just like a
  // failed call.
  co_return reply && reply->toString() == QLatin1String("prepared");
}

QCoro::Task<std::optional<QString>> NoiseSuppressionEngine::engineBuild() {
  const std::optional<QVariant> reply = co_await call(QStringLiteral("engineBuild"), {}, QMetaType::QString);
  if (!reply) co_return std::nullopt;
  co_return std::optional<QString>(reply->toString());
}

QCoro::Task<std::optional<HighCheck>> NoiseSuppressionEngine::checkHigh() {
  const std::optional<QVariant> reply = co_await call(QStringLiteral("checkHigh"), {}, QMetaType::QVariantMap);
  if (!reply) co_return std::nullopt;
  co_return HighCheck::fromJson(QJsonValue::fromVariant(*reply));
}

QCoro::Task<NoiseSuppressionOutcome> NoiseSuppressionEngine::setLevel(NoiseSuppressionLevel level) {
  const QVariantMap arguments{{QStringLiteral("level"), noiseSuppressionLevelName(level)}};
  const std::optional<QVariant> reply = co_await call(QStringLiteral("setLevel"), arguments, QMetaType::QString);
  // An empty result becomes a null string, which matches neither name below and so ends as
  // `unavailable`, as an unknown answer does.
  const QString answer = reply ? reply->toString() : QString();
  if (answer == QLatin1String("engaged")) co_return NoiseSuppressionOutcome::engaged;
  if (answer == QLatin1String("mediumInstead")) co_return NoiseSuppressionOutcome::mediumInstead;
  co_return NoiseSuppressionOutcome::unavailable;
}

QCoro::Task<std::optional<NoiseSuppressionRunning>> NoiseSuppressionEngine::running() {
  const std::optional<QVariant> reply = co_await call(QStringLiteral("running"), {}, QMetaType::QVariantMap);
  if (!reply) co_return std::nullopt;
  const QVariantMap map = reply->toMap();
  const QVariant levelName = map.value(QStringLiteral("level"));
  // The level is required: if it is missing, not a string or not a known name, the whole reply is
  // dropped.
  const std::optional<NoiseSuppressionLevel> level =
      levelName.typeId() == QMetaType::QString ? noiseSuppressionLevelNamed(levelName.toString()) : std::nullopt;
  if (!level) co_return std::nullopt;
  NoiseSuppressionRunning running;
  running.level = *level;
  const QVariant drops = map.value(QStringLiteral("drops"));
  // The drops are optional: without a proper map the level is still returned, with no counts.
  if (drops.typeId() == QMetaType::QVariantMap) {
    const QVariantMap counts = drops.toMap();
    // Each count is checked on its own, so an unusable "late" does not lose a good "badSamples".
    if (isInteger(counts.value(lateKey)))
      running.drops.insert(NoiseSuppressionDrop::late, counts.value(lateKey).toLongLong());
    if (isInteger(counts.value(badSamplesKey))) {
      running.drops.insert(NoiseSuppressionDrop::badSamples, counts.value(badSamplesKey).toLongLong());
    }
  }
  co_return std::optional<NoiseSuppressionRunning>(running);
}

}  // namespace ravok::calls
