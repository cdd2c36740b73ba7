/*
 * Turns a thrown error into one comparable value and reads typed details out of it. An API error
 * with a non-empty code keeps its code, message and details; everything else becomes a failure
 * without code, with a text chosen by the exception's type. The detail readers check the JSON type
 * first and answer none for a mismatch, so callers need no checks of their own.
 */
#include "features/account/auth_failure.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

#include "core/base/log.h"
#include "core/network/api_exception.h"
#include "features/account/account_log.h"

namespace ravok::account {

namespace {

// The text of an error that carried no envelope, for the debug line.
QString ownText(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("no error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

}  // namespace

AuthFailure AuthFailure::from(const std::exception_ptr& error) {
  // An empty code counts as no code, so a failure that has a code never has an empty one.
  if (auto api = network::apiExceptionOf(error); api && api->code() && !api->code()->isEmpty()) {
    return AuthFailure{api->code(), api->message(), api->details()};
  }
  const QString text = ownText(error);
  log::debug(logCategory(), QStringLiteral("auth failure carrying no server envelope: %1").arg(text));
  // An error of the HTTP client reads as the connection failure; any other keeps its own text.
  bool client = false;
  // Rethrown only to learn the type: an API error without a usable code gets the fixed text, while
  // its own text went to the debug line above.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const network::ApiException&) {
    client = true;
  } catch (...) {
  }
  return AuthFailure{std::nullopt, client ? QStringLiteral("Couldn't reach Ravok.") : text, {}};
}

std::optional<qint64> AuthFailure::detailInt(const QString& key) const {
  const QJsonValue value = details.value(key);
  if (!value.isDouble()) return std::nullopt;
  const double number = std::trunc(value.toDouble());
  // The bound keeps the cast defined, because converting a double outside the range of qint64 is
  // undefined behaviour. Half the maximum, about 4.6e18, leaves a wide margin over rounding in the
  // double. In range, 2.9 gives 2 and -2.9 gives -2.
  if (!std::isfinite(number) || std::abs(number) > double(std::numeric_limits<qint64>::max() / 2)) {
    return std::nullopt;
  }
  return static_cast<qint64>(number);
}

std::optional<QString> AuthFailure::fieldMessage(const QString& field) const {
  const QJsonValue fields = details.value(QStringLiteral("fields"));
  // A missing "fields" key yields an undefined value, which is no object either, so absence ends
  // here too.
  if (!fields.isObject()) return std::nullopt;
  const QJsonValue message = fields.toObject().value(field);
  if (!message.isString()) return std::nullopt;
  return message.toString();
}

}  // namespace ravok::account
