#pragma once
// The app's one debug log. Every line passes through redact(), so access tokens in URLs and
// Authorization headers never reach the output, whoever formatted the text. Each room writes under
// a logging category of its own, "ravok.<room>" (its logCategory(), in its <room>_log.h), so one
// area can be filtered (QT_LOGGING_RULES="ravok.network.debug=false") without a line escaping the
// redaction. Any thread.

#include <QLoggingCategory>
#include <QString>
#include <functional>

namespace ravok::log {

// Removes access tokens: the value of every `token=` query parameter (also `access_token=`,
// `refresh_token=`) and the credentials of every `Authorization:` header or JSON field.
QString redact(const QString& text);

// The category of this room, "ravok.base", which the calls without one use.
const QLoggingCategory& baseCategory();

// Writes one line to the debug log under `category`, redacted.
void debug(const QLoggingCategory& category, const QString& line);
void debug(const QString& line);

// Writes "<what> failed: <error>" to the debug log under `category`, redacted.
void failure(const QLoggingCategory& category, const QString& what, const QString& error);
void failure(const QString& what, const QString& error);

// Platform errors of native channels (missing handlers and error replies).
void platformError(const QString& channel, const QString& method, const QString& error);

// Tests capture the log through a sink (every category alike); production writes each line to its
// category. Returns the previous sink. An empty sink restores the default.
using Sink = std::function<void(const QString& line)>;
Sink setSink(Sink sink);

}  // namespace ravok::log
