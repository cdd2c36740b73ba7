#pragma once
// The one failure value of every account action. Each account state holder turns whatever its call
// threw into an AuthFailure; each page decides from `code` where the refusal shows. A failure
// without code means no error envelope of the service came back (no connection, a time-out, a reply
// without a code, an error of the device itself): the pages show the failure toast for it.
//
// Value only; any thread. `from` never throws. The message is never shown by a page.

#include <QJsonObject>
#include <QString>
#include <exception>
#include <optional>

namespace ravok::account {

struct AuthFailure {
  std::optional<QString> code;
  QString message;
  QJsonObject details;

  static AuthFailure from(const std::exception_ptr& error);

  // The detail as a whole number when it is a JSON number (cut towards zero), else none.
  std::optional<qint64> detailInt(const QString& key) const;
  // The service's own message for one field, under the details key "fields"; none when absent,
  // not a string, or when "fields" is not an object.
  std::optional<QString> fieldMessage(const QString& field) const;
  bool hasCode(const char* wanted) const { return code && *code == QLatin1String(wanted); }

  bool operator==(const AuthFailure&) const = default;
};

}  // namespace ravok::account
