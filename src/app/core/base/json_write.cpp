/*
 * Builds compact JSON text for single values and for objects in a fixed member order.
 */
#include "core/base/json_write.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace ravok::json {

QString compactText(const QJsonValue& value) {
  // The value is written inside a one-element array, whose brackets are then cut off: [5] becomes
  // 5.
  return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

QString orderedObject(const QList<std::pair<QString, QString>>& members) {
  QStringList parts;
  for (const auto& [key, text] : members) parts << compactText(key) + QLatin1Char(':') + text;
  return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

}  // namespace ravok::json
