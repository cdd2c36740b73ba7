#pragma once
// The three conditions the HTTP client reports to the session layer (a refused token refresh, an
// app that is too old, a suspended account): the values they carry and the callbacks the client is
// built with. The service registry wires the callbacks when it builds the client (the session
// signals, the update store, the suspension store).

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ravok::network {

// A required update as the service describes it in the details of "APP_TOO_OLD".
struct AppUpdate {
  QString minimumVersion;            // "minimum_app_version" in text form, or ""
  std::optional<QString> updateUrl;  // "update_url" when a non-empty text

  static AppUpdate fromDetails(const QJsonObject& details);
  QString toString() const;
  bool operator==(const AppUpdate&) const = default;
};

// A suspension as the service describes it in the details of "ACCOUNT_SUSPENDED".
struct AccountSuspension {
  QString reason;                        // "" when absent or not a text
  std::optional<QDateTime> suspendedAt;  // when "suspended_at" is a date-time text

  static AccountSuspension fromDetails(const QJsonObject& details);
  bool operator==(const AccountSuspension&) const = default;
};

// Given the service's code of the refused refresh (none when the reply had none); the client
// waits for it.
using RefreshDeniedCallback = std::function<QCoro::Task<void>(std::optional<QString> code)>;
// The language of the "Accept-Language" header: "en" or "tr".
using LanguageCallback = std::function<QString()>;
using TooOldCallback = std::function<void(const AppUpdate&)>;
using SuspendedCallback = std::function<void(const AccountSuspension&)>;

// What the session layer gives the client to report to.
struct SessionCallbacks {
  RefreshDeniedCallback refreshDenied;
  SuspendedCallback suspended;
};

}  // namespace ravok::network
