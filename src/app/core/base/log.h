#pragma once
// The app's one debug log. Every line passes through redact(), so access tokens in URLs and
// Authorization headers never reach the output, whoever formatted the text.

#include <QString>
#include <functional>

namespace ravok::log {

// Removes access tokens: the value of every `token=` query parameter (also `access_token=`,
// `refresh_token=`) and the credentials of every `Authorization:` header or JSON field.
QString redact(const QString& text);

// Writes one line to the debug log, redacted.
void debug(const QString& line);

// Writes "<what> failed: <error>" to the debug log, redacted.
void failure(const QString& what, const QString& error);

// Platform errors of native channels (missing handlers and error replies).
void platformError(const QString& channel, const QString& method, const QString& error);

// Tests capture the log through a sink; production writes to the "ravok" logging category.
// Returns the previous sink. An empty sink restores the default.
using Sink = std::function<void(const QString& line)>;
Sink setSink(Sink sink);

}  // namespace ravok::log
