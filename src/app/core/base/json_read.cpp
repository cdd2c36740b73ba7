/*
 * Reads members of JSON objects into Qt and integer types and throws ReplyFormatError where a key
 * breaks its rule. A strict reader checks the JSON type and calls failMember(), which does not
 * return, so the code after the check can rely on the type. The optional readers let an absent
 * value pass first, and the loose ones give none instead of throwing. Single numbers go through
 * toInteger() and times through parseIso(), so the variants of a reader differ in what they
 * refuse, not in how they convert.
 */
#include "core/base/json_read.h"

#include <cmath>
#include <limits>

namespace ravok::json {
namespace {

// QJsonObject::value() gives Undefined for a missing key, which is distinct from a JSON null; both
// count as absent here.
bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

}  // namespace

void failMember(const QString& key, const char* expected) {
  throw ReplyFormatError(QStringLiteral("reply member \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

QJsonObject object(const QJsonValue& value, const char* what) {
  if (!value.isObject()) throw ReplyFormatError(QStringLiteral("%1 is not a JSON object").arg(QLatin1String(what)));
  return value.toObject();
}

QString text(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) failMember(key, "a text");
  return v.toString();
}

QString nonEmptyText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isString() || v.toString().isEmpty()) failMember(key, "a non-empty text");
  return v.toString();
}

std::optional<QString> optText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return std::nullopt;
  if (!v.isString()) failMember(key, "a text");
  return v.toString();
}

QString optText(const QJsonObject& o, const QString& key, const QString& fallback) {
  // The fallback stands in for an absent or null key only; a value of another type still throws.
  return optText(o, key).value_or(fallback);
}

std::optional<QString> looseText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

QByteArray base64(const QJsonObject& o, const QString& key) {
  // Without the abort flag Qt skips characters outside the alphabet and returns wrong bytes. An
  // empty text decodes to an empty array and passes.
  const auto bytes = QByteArray::fromBase64Encoding(text(o, key).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!bytes) failMember(key, "Base64");
  return *bytes;
}

qint64 truncated(double d) {
  // 2^63 is exact as a double; every double below it fits.
  constexpr double kLimit = 9223372036854775808.0;
  if (std::isnan(d)) return 0;
  // The limits differ on purpose: 2^63 itself does not fit and is held at the maximum, while -2^63
  // fits and goes on to the cast. Infinities end in these two lines as well.
  if (d >= kLimit) return std::numeric_limits<qint64>::max();
  if (d < -kLimit) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(std::trunc(d));
}

bool isInteger(const QJsonValue& value) {
  if (!value.isDouble()) return false;
  const double d = value.toDouble();
  // 3.0 passes and 3.5 does not.
  return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0;
}

qint64 toInteger(const QJsonValue& v) {
  const double d = v.toDouble();
  // toInteger() gives 0 for a number with a fraction: for 2.5 the comparison is 0.0 against 2.5,
  // so truncated() cuts it to 2. For 2^53 + 1 both sides round to the same double, and the exact
  // integer is returned. A value that is no number gives 0, so callers check the type first.
  const qint64 exact = v.toInteger();
  // Qt keeps integers beyond 2^53 exactly; only fractions need cutting.
  if (static_cast<double>(exact) == d) return exact;
  return truncated(d);
}

qint64 number(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble()) failMember(key, "a number");
  return toInteger(v);
}

std::optional<qint64> optNumber(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return std::nullopt;
  if (!v.isDouble()) failMember(key, "a number");
  return toInteger(v);
}

qint64 optNumber(const QJsonObject& o, const QString& key, qint64 fallback) {
  return optNumber(o, key).value_or(fallback);
}

std::optional<qint64> looseNumber(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble()) return std::nullopt;
  return toInteger(v);
}

QList<qint64> looseNumbers(const QJsonValue& value) {
  QList<qint64> out;
  // toArray() gives an empty array for any other type, so the loop then does not run.
  for (const QJsonValue& e : value.toArray()) {
    if (e.isDouble()) out.append(toInteger(e));
  }
  return out;
}

bool boolean(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isBool()) failMember(key, "a boolean");
  return v.toBool();
}

bool optBool(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return false;
  if (!v.isBool()) failMember(key, "a boolean");
  return v.toBool();
}

bool flag(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isBool() && v.toBool();
}

std::optional<QStringList> textList(const QJsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& e : value.toArray()) {
    if (e.isString()) out.append(e.toString());
  }
  return out;
}

QStringList requiredTextList(const QJsonObject& o, const QString& key) {
  // A missing key reads as Undefined, which is not an array, so it fails here too.
  std::optional<QStringList> list = textList(o.value(key));
  if (!list) failMember(key, "a list");
  return *list;
}

namespace {

// The form the service sends: "YYYY-MM-DDTHH:MM:SS", a fraction of one to three digits or none,
// and "Z". Read by hand (a roster of thousands holds a time per member); none for any other form,
// which Qt's reader then takes.
std::optional<QDateTime> utcTimeOf(QStringView s) {
  // Gives -1 at the first character that is not an ASCII digit. The caller must keep the range
  // inside the text.
  const auto digits = [&s](qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
      const char16_t c = s[i].unicode();
      if (c < u'0' || c > u'9') return -1;
      value = value * 10 + (c - u'0');
    }
    return value;
  };
  // The size is tested first because the indexes after it rely on it. 20 characters is the form
  // without a fraction, 24 the one with three digits.
  if (s.size() < 20 || s.size() > 24 || s.back() != QLatin1Char('Z') || s[4] != QLatin1Char('-') ||
      s[7] != QLatin1Char('-') || s[10] != QLatin1Char('T') || s[13] != QLatin1Char(':') || s[16] != QLatin1Char(':')) {
    return std::nullopt;
  }
  int ms = 0;
  if (s.size() > 20) {
    if (s[19] != QLatin1Char('.') || s.size() == 21) return std::nullopt;
    ms = digits(20, s.size() - 21);
    // Scales a short fraction to milliseconds: ".5" reads as 5 and is multiplied by ten twice,
    // giving 500. A -1 from digits() stays negative and is refused below.
    for (qsizetype shown = s.size() - 21; shown < 3; ++shown) ms *= 10;
  }
  // A year that is no four digits reads as -1, which QDate would take for the year before 1 AD.
  const int year = digits(0, 4);
  const QDate date(year, digits(5, 2), digits(8, 2));
  const QTime time(digits(11, 2), digits(14, 2), digits(17, 2), ms);
  if (ms < 0 || year < 0 || !date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::UTC);
}

}  // namespace

std::optional<QDateTime> parseIso(const QString& raw) {
  QString s = raw.trimmed();
  // A bare date, "YYYY-MM-DD", already takes ten characters.
  if (s.size() < 10) return std::nullopt;
  if (s.size() > 10 && s[10] == QLatin1Char(' ')) s[10] = QLatin1Char('T');
  // Qt reads at most milliseconds; services often send micro- or nanoseconds. Cut by hand: a
  // regular expression here cost more than all else a roster of thousands reads.
  for (qsizetype dot = s.indexOf(QLatin1Char('.')); dot >= 0; dot = s.indexOf(QLatin1Char('.'), dot + 1)) {
    qsizetype end = dot + 1;
    while (end < s.size() && s[end].isDigit()) ++end;
    // Keeps the dot and three digits, cutting without rounding: ".123456789" has its last six
    // digits removed and becomes ".123".
    if (end - dot - 1 > 3) s.remove(dot + 4, end - dot - 4);
  }
  if (std::optional<QDateTime> utc = utcTimeOf(s)) return utc;
  QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!dt.isValid()) return std::nullopt;
  // An offset is applied here: 12:00 at +02:00 becomes 10:00 UTC. Qt takes a text without zone or
  // offset as local time, so its result depends on the machine's time zone.
  return dt.toUTC();
}

QDateTime isoStrict(const QJsonObject& o, const QString& key) {
  const QString s = text(o, key);
  auto dt = parseIso(s);
  if (!dt) failMember(key, "an ISO 8601 time");
  return *dt;
}

std::optional<QDateTime> isoOptional(const QJsonObject& o, const QString& key) {
  // Only a missing or null key gives none; an empty text is present and fails in isoStrict().
  if (absent(o.value(key))) return std::nullopt;
  return isoStrict(o, key);
}

std::optional<QDateTime> isoLenient(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) return std::nullopt;
  return parseIso(v.toString());
}

QDateTime utcFromMs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

QList<QJsonObject> objects(const QJsonObject& o, const QString& key, ListRule rule) {
  const QJsonValue v = o.value(key);
  QList<QJsonObject> out;
  if (!v.isArray()) {
    // The two flags cover separate cases: `nonListIsEmpty` does not excuse a missing key when
    // `required` is set, and a key holding a number fails even when the list is not required.
    if (absent(v) ? rule.required : !rule.nonListIsEmpty) failMember(key, "a list");
    return out;
  }
  for (const QJsonValue& e : v.toArray()) {
    if (e.isObject()) {
      out.append(e.toObject());
    } else if (!rule.skipNonObjects) {
      throw ReplyFormatError(QStringLiteral("an entry of \"%1\" is not a JSON object").arg(key));
    }
  }
  return out;
}

}  // namespace ravok::json
