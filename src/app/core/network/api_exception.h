#pragma once
// The one error of server calls, and the lines a user reads for it, from the caller's text table.
// Every failed REST call reaches its caller as an ApiException; callers never read error bodies
// themselves.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::network {

class ApiException : public std::exception {
 public:
  ApiException(QString message, std::optional<int> statusCode = std::nullopt,
               std::optional<QString> code = std::nullopt, QJsonObject details = {});

  // A failed reply: the service's error body {"message", "code", "details"} when the body holds a
  // JSON object (also as text), else the HTTP client's own message or "Request failed".
  static ApiException fromReply(std::optional<int> statusCode, const QByteArray& body, const QString& clientMessage);
  // A refusal word that arrived by other means (a socket frame), to reuse refusalLine().
  static ApiException fromCode(const QString& code);

  const QString& message() const { return message_; }
  const std::optional<int>& statusCode() const { return statusCode_; }
  const std::optional<QString>& code() const { return code_; }
  const QJsonObject& details() const { return details_; }

  const char* what() const noexcept override { return what_.constData(); }

 private:
  QString message_;
  std::optional<int> statusCode_;
  std::optional<QString> code_;
  QJsonObject details_;
  QByteArray what_;
};

// The ApiException inside any caught error, when it carries a code.
std::optional<ApiException> apiExceptionOf(const std::exception_ptr& error);
// A reply without a code but with a status: something other than the service answered.
bool answeredInTheBackendsPlace(const std::exception_ptr& error);
// The line for a failed request, or none when the error is not a request failure.
std::optional<QString> requestFailureLine(const l10n::AppLocalizations& texts, const std::exception_ptr& error);
// requestFailureLine, else "Something went wrong. Try again.".
QString apiFailureLine(const l10n::AppLocalizations& texts, const std::exception_ptr& error);
QString somethingWentWrongLine(const l10n::AppLocalizations& texts);

// The line of a coded refusal; unknown codes and failures without code give the generic line.
QString refusalLine(const l10n::AppLocalizations& texts, const ApiException& error);
QString passwordBlockedLine(const l10n::AppLocalizations& texts, std::optional<double> retryAfterSeconds);
QString inviteBlockedLine(const l10n::AppLocalizations& texts, const ApiException& error);

struct FriendRefusal {
  QString line;
};
FriendRefusal friendRefusalFor(const l10n::AppLocalizations& texts, const ApiException& error);
// The text id of friendRefusalFor's line, for holders that word it later in the language then shown.
const char* friendRefusalId(const ApiException& error);

// 404 with the generic "NOT_FOUND": the thing is unknown or gone rather than refused.
bool isGenericNotFound(const ApiException& error);

}  // namespace ravok::network
