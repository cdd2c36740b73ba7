// The people test controls of the loopback service: reports read back and limited, and the
// throttle of any route, in-process and as `--control` lines.

#include <QJsonArray>
#include <QJsonDocument>

#include "dev_service.h"
#include "service_core.h"

namespace ravok::devservice {

void DevService::setReportsLimited(bool limited) {
  if (core_) core_->setReportsLimited(limited);
}

QList<QJsonObject> DevService::reportsOf(const QString& userId) const {
  return core_ ? core_->reportsOf(userId) : QList<QJsonObject>();
}

void DevService::befriend(const QString& a, const QString& b) {
  if (core_) core_->befriend(a, b);
}

void DevService::seatUser(const QString& serverId, const QString& userId) {
  if (core_) core_->seatUser(serverId, userId);
}

std::optional<QString> DevService::peopleControl(const QString& line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return std::nullopt;
  const QString& verb = words.at(0);
  const QString refused = QStringLiteral("control: refused ") + line;
  const auto done = [&](const QString& value = {}) {
    return QStringLiteral("control: done ") + line + (value.isEmpty() ? QString() : QStringLiteral(" = ") + value);
  };
  // "reports-limited on|off"
  if (verb == QLatin1String("reports-limited")) {
    if (words.size() != 2 || (words.at(1) != QLatin1String("on") && words.at(1) != QLatin1String("off")))
      return refused;
    setReportsLimited(words.at(1) == QLatin1String("on"));
    return done();
  }
  // "reports EMAIL": the account's report bodies as a JSON list, in base64 (one word).
  if (verb == QLatin1String("reports")) {
    const QString user = words.size() == 2 ? userIdOf(words.at(1)) : QString();
    if (user.isEmpty()) return refused;
    QJsonArray bodies;
    for (const QJsonObject& body : reportsOf(user)) bodies.append(body);
    return done(QString::fromLatin1(QJsonDocument(bodies).toJson(QJsonDocument::Compact).toBase64()));
  }
  // "befriend EMAIL EMAIL", "seat-user SERVER EMAIL".
  if (verb == QLatin1String("befriend") || verb == QLatin1String("seat-user")) {
    if (words.size() != 3) return refused;
    const QString second = userIdOf(words.at(2));
    if (second.isEmpty()) return refused;
    if (verb == QLatin1String("befriend")) {
      const QString first = userIdOf(words.at(1));
      if (first.isEmpty()) return refused;
      befriend(first, second);
    } else {
      seatUser(words.at(1), second);
    }
    return done();
  }
  // "throttle METHOD ROUTE SECONDS [CODE]" (the route as registered), "clear-throttles".
  if (verb == QLatin1String("throttle")) {
    bool ok = false;
    const int seconds = words.size() >= 4 ? words.at(3).toInt(&ok) : 0;
    if (!ok || words.size() > 5 || seconds < 0) return refused;
    throttle(words.at(1), words.at(2), seconds, words.size() == 5 ? words.at(4) : QStringLiteral("RATE_LIMITED"));
    return done();
  }
  if (verb == QLatin1String("clear-throttles") && words.size() == 1) {
    clearThrottles();
    return done();
  }
  return std::nullopt;
}

}  // namespace ravok::devservice
