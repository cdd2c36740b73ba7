#pragma once
// Makes this installation a device of an account: signing in with a password or finishing a new
// account with its mailed code. It prepares the device's keys, asks the service to admit the
// device, then (only once the service has) erases a former account's data, stores the session and
// publishes the first one-time prekeys. The sign-in and verification screens call it and hand the
// result to the session owner.
//
// The former account's data goes only when the service admitted the device and the owner marker
// names another user id than the admitted one: a refused sign-in never touches what is stored. The
// identity and weekly prekeys just published survive that erasure. An erasure that an earlier run
// left unfinished is completed first. Once the session is stored, a failed upload of the one-time
// prekeys no longer fails the admission (the session start's top-up uploads later).
//
// Main thread only. Other failures end the admission with that failure, unchanged; nothing is
// retried or rolled back. The result holds tokens: never log it.

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/keys/device_key_manager.h"
#include "core/network/auth_api.h"
#include "core/session/local_data_eraser.h"
#include "core/storage/app_database.h"
#include "core/storage/token_storage.h"

namespace ravok::session {

class SessionAdmitter {
 public:
  SessionAdmitter(crypto::DeviceKeyManager& keys, network::KeyApi& keyApi, storage::TokenStorage& tokens,
                  LocalDataEraser& eraser, network::AuthApi& authApi, storage::AppDatabase& database);

  // `email` is trimmed by the caller; a device to revoke is sent only when above 0.
  QCoro::Task<network::AuthAdmitResult> admitLogin(QString email, QString password,
                                                   std::optional<qint64> revokeDeviceId = std::nullopt);
  QCoro::Task<network::AuthAdmitResult> admitVerify(QString code, QString email);

 private:
  using Ask = std::function<QCoro::Task<network::AuthAdmitResult>(crypto::IdentityKey, crypto::WeeklyPair)>;
  QCoro::Task<network::AuthAdmitResult> admit(QString email, Ask ask);
  QCoro::Task<void> publishOneTimePrekeys();

  crypto::DeviceKeyManager& keys_;
  network::KeyApi& keyApi_;
  storage::TokenStorage& tokens_;
  LocalDataEraser& eraser_;
  network::AuthApi& authApi_;
  storage::AppDatabase& database_;
};

}  // namespace ravok::session
