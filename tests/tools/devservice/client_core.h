#pragma once
// One installation of the app for the loopback service tests: its own database in a temporary
// folder, an in-memory secure store, device keys, pairwise sessions, a session of its own and the
// app's HTTP, account, device, key and user clients; online(), its WebSocket. Its clients trust the
// test CA, so the same core talks to the service over HTTP or HTTPS.

#include <QHash>
#include <QUrl>
#include <memory>
#include <optional>

#include "app/core/network/fake_session_tokens.h"
#include "app/service_key_sources.h"
#include "core/keys/chat_crypto.h"
#include "core/keys/device_key_manager.h"
#include "core/keys/prekey_top_up.h"
#include "core/keys/ratchet_sessions.h"
#include "core/network/api_client.h"
#include "core/network/auth_api.h"
#include "core/network/user_api.h"
#include "core/network/ws_manager.h"
#include "core/storage/app_database.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::devservice::test {

// Waits for the next event of `type` in `events` and takes it out.
std::optional<network::WsEvent> takeEvent(QList<network::WsEvent>& events, const QString& type, int timeoutMs = 5000);

// The code of the ApiException that `task` fails with (empty when it does not fail so).
template <typename T>
QString refusalOf(QCoro::Task<T> task);

class ClientCore : public network::NewDeviceWatch,
                   public storage::SignedInDevice,
                   public crypto::BundleSource,
                   public crypto::DeviceSightings {
 public:
  explicit ClientCore(const QUrl& base);
  ~ClientCore() override;

  // Admission as the session layer runs it: a new identity and weekly pair go with the request;
  // after it the pair is accepted and the first one-time prekeys are published.
  void verify(const QString& email, const QString& code, bool acceptWeekly = true);
  void login(const QString& email, std::optional<qint64> revoke = std::nullopt);
  QString loginRefusal(const QString& email);

  // Starts the WebSocket and waits until it is connected.
  bool online();
  // Waits for the next unread event of `type`.
  std::optional<network::WsEvent> next(const QString& type, int timeoutMs = 5000);

  QString userId() const { return tokens.userId.value_or(QString()); }

  // NewDeviceWatch, SignedInDevice, BundleSource, DeviceSightings
  QCoro::Task<void> sawDeviceList(QString userId, QList<qint64> deviceIds, bool announced) override;
  QCoro::Task<std::optional<QString>> getUserId() override;
  QCoro::Task<std::optional<qint64>> getDeviceId() override;
  QCoro::Task<crypto::KeyBundle> fetchBundle(QString userId, qint64 deviceId) override;
  QCoro::Task<void> sawDevice(QString userId, qint64 deviceId) override;

  ravok::test::TempDir dir;
  ravok::test::FakeClock keyClock;
  ravok::test::FakeSecureStore secrets;
  std::unique_ptr<storage::AppDatabase> db;
  std::unique_ptr<crypto::DeviceKeyManager> keys;
  std::unique_ptr<crypto::RatchetSessions> sessions;
  std::unique_ptr<crypto::ChatCrypto> chat;
  ravok::test::FakeSessionTokens tokens;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;
  std::unique_ptr<network::AuthApi> auth;
  std::unique_ptr<network::DeviceApi> devices;
  std::unique_ptr<network::KeyApi> keyApi;
  std::unique_ptr<app::KeyApiPrekeys> prekeyApi;
  std::unique_ptr<network::UserApi> users;
  std::unique_ptr<crypto::PreKeyTopUp> topUp;
  std::unique_ptr<network::WsManager> ws;
  QList<network::WsEvent> events;
  QHash<QString, QList<qint64>> seenDeviceLists;
  qint64 deviceId = 0;

 private:
  crypto::WeeklyPair weekly();
  void admitted(const network::AuthAdmitResult& result, bool acceptWeekly);

  QUrl base_;
  std::optional<crypto::WeeklyPair> pending_;
};

template <typename T>
QString refusalOf(QCoro::Task<T> task) {
  try {
    ravok::test::await(std::move(task));
  } catch (const network::ApiException& e) {
    return e.code().value_or(QString());
  }
  return {};
}

}  // namespace ravok::devservice::test
