#pragma once
// A loopback service started per test with a fake clock and cheap password hashing, plus plain
// HTTP and WebSocket calls shaped as the app sends them. serveOverTls() restarts it over HTTPS and
// wss with a certificate of the test CA, which every client of these tests trusts.

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <memory>

#include "dev_service.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace ravok::devservice::test {

struct Reply {
  int status = 0;
  QJsonObject body;
  QString code() const { return body.value("code").toString(); }
  QJsonObject details() const { return body.value("details").toObject(); }
};

struct Account {
  QString email;
  QString password;
  QString userId = {};
  qint64 deviceId = 0;
  QString access = {};
  QString refresh = {};

  static Account of(const QString& email, const QString& password) {
    Account a;
    a.email = email;
    a.password = password;
    return a;
  }
};

// Keys of the right form (type byte and length); the service checks form, not signatures.
QJsonObject prekey(qint64 id, char typeByte, int length, bool withSignature);
QJsonObject deviceKeys(qint64 weeklyId = 1);
QJsonArray prekeys(qint64 firstId, int count, bool postQuantum);

// A WebSocket that records every frame it receives.
class Socket {
 public:
  explicit Socket(const QUrl& url);
  bool waitConnected();
  bool waitClosed();
  void send(const QString& type, const QJsonObject& payload);
  void sendRaw(const QString& text) { ws_.sendTextMessage(text); }
  // Waits for the next unread frame of `type` and returns its payload (empty after a time-out).
  std::optional<QJsonObject> next(const QString& type, int timeoutMs = 5000);
  // True when no unread frame of `type` arrives within `ms`.
  bool quiet(const QString& type, int ms = 200);
  QString closeReason() const { return ws_.closeReason(); }
  QWebSocket& ws() { return ws_; }

 private:
  QWebSocket ws_;
  QList<QJsonObject> frames_;
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void startService();
  // Restarts the service over TLS.
  void serveOverTls();

  Reply call(const QByteArray& method, const QString& path, const QJsonObject& body = {}, const QString& token = {},
             const QByteArray& rawBody = {}, const QByteArray& appVersion = "1.0.11");
  // Signs up and verifies; the account holds its first device.
  Account signUp(const QString& email, const QString& username, const QString& password = QStringLiteral("password1"));
  Reply login(const Account& account, std::optional<qint64> revokeDevice = std::nullopt, qint64 weeklyId = 1);
  Account loginAs(const Account& account);
  std::unique_ptr<Socket> connect(const QString& token, const QString& extraQuery = {});
  // A conversation made by `by`: direct with one other, a group with several.
  QString direct(const Account& by, const Account& with);
  QString group(const Account& by, const QList<Account>& others, const QString& name = QStringLiteral("group"));

  DevServiceOptions options;
  ravok::test::FakeClock clock;
  std::unique_ptr<DevService> service;
  QNetworkAccessManager nam;
  std::unique_ptr<ravok::test::TempDir> tlsFiles;
};

}  // namespace ravok::devservice::test
