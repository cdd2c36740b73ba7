#pragma once
// Reading JSON from outside: the service's replies and socket frames, and values stored by older
// runs. Every reader of a record names, per key, how strictly the key is read: strict (the key must
// be there in its form), lenient (absent or null gives none, another form fails) or loose (anything
// but the form gives none, never fails). A broken strict or lenient key fails the whole record with
// a ReplyFormatError, which is not an ApiException: the service answered, but not in a form this
// app understands; a socket frame with one is dropped. Pure functions; any thread.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

namespace ravok {

// A reply member that is missing, of the wrong JSON type, or not in the expected form.
class ReplyFormatError : public std::runtime_error {
 public:
  explicit ReplyFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

namespace json {

// The value must be an object (what names it in the error).
QJsonObject object(const QJsonValue& value, const char* what = "reply");

// Required string.
QString text(const QJsonObject& o, const QString& key);
// Required string that is not empty.
QString nonEmptyText(const QJsonObject& o, const QString& key);
// String, or none when absent or null; any other type fails.
std::optional<QString> optText(const QJsonObject& o, const QString& key);
QString optText(const QJsonObject& o, const QString& key, const QString& fallback);
// String, or none for anything else (never fails).
std::optional<QString> looseText(const QJsonObject& o, const QString& key);

// The integer part of `d`, held within qint64: the service's numbers are outside input, and a
// cast of a value beyond the range is undefined.
qint64 truncated(double d);
// Required text in standard Base64, decoded.
QByteArray base64(const QJsonObject& o, const QString& key);

// Whether the value is a JSON number without fraction that a double holds exactly (|n| <= 2^53).
bool isInteger(const QJsonValue& value);
// Any JSON number, its fraction dropped (and held within qint64).
qint64 toInteger(const QJsonValue& v);
qint64 number(const QJsonObject& o, const QString& key);
std::optional<qint64> optNumber(const QJsonObject& o, const QString& key);
qint64 optNumber(const QJsonObject& o, const QString& key, qint64 fallback);
// A number, or none for anything else (never fails).
std::optional<qint64> looseNumber(const QJsonObject& o, const QString& key);
// The number elements of an array, in order, others skipped; empty when the value is not an array.
QList<qint64> looseNumbers(const QJsonValue& value);

// Required boolean.
bool boolean(const QJsonObject& o, const QString& key);
// Boolean, false when absent or null; any other type fails.
bool optBool(const QJsonObject& o, const QString& key);
// True only for the JSON value true.
bool flag(const QJsonObject& o, const QString& key);

// The string elements of an array, in order; nullopt when the value is not an array.
std::optional<QStringList> textList(const QJsonValue& value);
// The same of the array under `key`, which is required.
QStringList requiredTextList(const QJsonObject& o, const QString& key);

// A required text that must be one of `words`; gives the value paired with it.
[[noreturn]] void failMember(const QString& key, const char* expected);
template <typename E>
E oneOf(const QJsonObject& o, const QString& key, std::initializer_list<std::pair<const char*, E>> words) {
  const QString word = text(o, key);
  for (const auto& [w, value] : words) {
    if (word == QLatin1String(w)) return value;
  }
  failMember(key, "one of its known words");
}

// ISO 8601 text. Strict fails on a missing key or a text that does not parse; lenient gives none.
// Optional gives none for a missing or null key and fails on anything else that is not a time. All
// give UTC.
std::optional<QDateTime> parseIso(const QString& text);
QDateTime isoStrict(const QJsonObject& o, const QString& key);
std::optional<QDateTime> isoOptional(const QJsonObject& o, const QString& key);
std::optional<QDateTime> isoLenient(const QJsonObject& o, const QString& key);

// Milliseconds since the epoch as a UTC time.
QDateTime utcFromMs(qint64 ms);

// The object elements of the array under `key`. A missing or null key gives an empty list unless
// `required`; a value of another type fails unless `nonListIsEmpty`. Elements that are not objects
// fail unless `skipNonObjects`.
struct ListRule {
  bool required = false;
  bool skipNonObjects = false;
  bool nonListIsEmpty = false;
};
QList<QJsonObject> objects(const QJsonObject& o, const QString& key, ListRule rule = {});

template <typename T>
QList<T> listOf(const QJsonObject& o, const QString& key, const std::function<T(const QJsonObject&)>& read,
                ListRule rule = {}) {
  QList<T> out;
  for (const QJsonObject& e : objects(o, key, rule)) out.append(read(e));
  return out;
}

}  // namespace json
}  // namespace ravok
