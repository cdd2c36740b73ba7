#pragma once
// Writing JSON text: the compact form of one value, and objects whose members keep the order the
// writer gives (QJsonObject sorts its keys, while stored texts and some wire forms have a fixed
// order). Pure functions; any thread.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>

namespace ravok::json {

// Compact JSON text of one value (a string comes back quoted and escaped).
QString compactText(const QJsonValue& value);

// A JSON object written with its members (raw JSON texts) in the given order.
QString orderedObject(const QList<std::pair<QString, QString>>& members);

}  // namespace ravok::json
