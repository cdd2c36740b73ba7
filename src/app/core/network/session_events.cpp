/*
 * Reads the details of two service errors, a required update and a suspended account, into the
 * values handed to the session callbacks. A detail that is missing or of the wrong type leaves its
 * field at the default instead of failing, so the condition can still be reported.
 */
#include "core/network/session_events.h"

#include "core/base/json_read.h"

namespace ravok::network {

AppUpdate AppUpdate::fromDetails(const QJsonObject& details) {
  AppUpdate update;
  const QJsonValue minimum = details.value(QStringLiteral("minimum_app_version"));
  if (minimum.isString()) {
    update.minimumVersion = minimum.toString();
  } else if (minimum.isDouble()) {
    const double d = minimum.toDouble();
    // A whole number is written without a fraction or exponent, so 3.0 gives "3"; 3.5 takes the
    // other branch and gives "3.5". Seventeen digits are enough to keep any double exact.
    update.minimumVersion = d == static_cast<double>(json::toInteger(minimum))
                                ? QString::number(json::toInteger(minimum))
                                : QString::number(d, 'g', 17);
  } else if (minimum.isBool()) {
    update.minimumVersion = minimum.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  }
  const QJsonValue url = details.value(QStringLiteral("update_url"));
  if (url.isString() && !url.toString().isEmpty()) update.updateUrl = url.toString();
  return update;
}

QString AppUpdate::toString() const {
  // Both values go into a single arg call, so a "%2" inside the version text is not replaced.
  return QStringLiteral("AppUpdate(%1, %2)").arg(minimumVersion, updateUrl.value_or(QStringLiteral("null")));
}

AccountSuspension AccountSuspension::fromDetails(const QJsonObject& details) {
  AccountSuspension s;
  const QJsonValue reason = details.value(QStringLiteral("reason"));
  if (reason.isString()) s.reason = reason.toString();
  const QJsonValue at = details.value(QStringLiteral("suspended_at"));
  if (at.isString()) s.suspendedAt = json::parseIso(at.toString());
  return s;
}

}  // namespace ravok::network
