/*
 * Masks tokens in a line of text, then hands it to one process-wide sink or, when none is set, to
 * Qt's category logging. The shorter calls funnel into the two-argument debug(), so the masking
 * happens in a single place. The sink lives in a function-local static that is read and swapped
 * under one mutex.
 */
#include "core/base/log.h"

#include <QMutex>
#include <QRegularExpression>

namespace ravok::log {
namespace {

QMutex& sinkMutex() {
  static QMutex m;
  return m;
}

Sink& sinkSlot() {
  static Sink s;
  return s;
}

}  // namespace

QString redact(const QString& text) {
  // Query values: stop at the next separator of a URL or of the surrounding text.
  static const QRegularExpression query(QStringLiteral(R"re(((?:^|[?&;\s"'])(?:access_|refresh_)?token=)[^&#\s"']*)re"),
                                        QRegularExpression::CaseInsensitiveOption);
  // Header lines ("Authorization: Bearer x") and JSON/map forms ("authorization": "Bearer x").
  static const QRegularExpression header(
      QStringLiteral(R"re((authorization"?\s*[:=]\s*"?)((?:bearer|basic)\s+)?[^\s",}]+)re"),
      QRegularExpression::CaseInsensitiveOption);
  // JSON bodies carrying tokens ("access_token": "…").
  static const QRegularExpression jsonToken(
      QStringLiteral(R"re(("(?:access_token|refresh_token|token)"\s*:\s*")[^"]*")re"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  // Group 1 puts the parameter name back: "?token=abc&x=1" becomes "?token=<redacted>&x=1".
  out.replace(query, QStringLiteral("\\1<redacted>"));
  // Group 2 is the optional scheme, kept so that "Authorization: Bearer abc" still shows "Bearer";
  // without a scheme it is empty.
  out.replace(header, QStringLiteral("\\1\\2<redacted>"));
  // The pattern consumes the closing quote, so the replacement writes it again.
  out.replace(jsonToken, QStringLiteral("\\1<redacted>\""));
  return out;
}

const QLoggingCategory& baseCategory() {
  static const QLoggingCategory category("ravok.base");
  return category;
}

void debug(const QString& line) { debug(baseCategory(), line); }

void debug(const QLoggingCategory& category, const QString& line) {
  const QString clean = redact(line);
  Sink sink;
  {
    QMutexLocker lock(&sinkMutex());
    // Copied so that the call below runs without the lock; QMutex is not recursive, and a sink
    // that itself logs would otherwise deadlock.
    sink = sinkSlot();
  }
  if (sink) {
    sink(clean);
  } else {
    qCDebug(category).noquote() << clean;
  }
}

void failure(const QLoggingCategory& category, const QString& what, const QString& error) {
  debug(category, QStringLiteral("%1 failed: %2").arg(what, error));
}

void failure(const QString& what, const QString& error) { failure(baseCategory(), what, error); }

void platformError(const QString& channel, const QString& method, const QString& error) {
  debug(QStringLiteral("platform error on %1.%2: %3").arg(channel, method, error));
}

Sink setSink(Sink sink) {
  QMutexLocker lock(&sinkMutex());
  Sink previous = std::move(sinkSlot());
  sinkSlot() = std::move(sink);
  return previous;
}

}  // namespace ravok::log
