/*
 * Runs a service inside the test process and talks to it over real HTTP and WebSocket connections.
 * SetUp() fills the options and startService() builds the service from them, so an option has to
 * be set before a start. HTTP requests go through call(); signUp() and loginAs() turn the answers
 * into an Account, whose access token later calls and connect() present. A Socket queues frames as
 * they arrive while the waits run the event loop, and next() and quiet() take them out of that
 * queue.
 */
#include "service_fixture.h"

#include <QRandomGenerator>
#include <QUrlQuery>

#include "support/task_helpers.h"
#include "support/test_pki.h"

namespace ravok::devservice::test {

// The length counts the type byte, so 33 means one type byte and 32 random ones; it must be at
// least 1. Random bytes keep the keys of different devices apart.
QJsonObject prekey(qint64 id, char typeByte, int length, bool withSignature) {
  QByteArray key(length, '\0');
  for (auto& b : key) b = static_cast<char>(QRandomGenerator::global()->bounded(256));
  // Set after the random fill, which would otherwise overwrite it.
  key[0] = typeByte;
  QJsonObject o{{"id", id}, {"public_key", QString::fromLatin1(key.toBase64())}};
  if (withSignature) o.insert("signature", QString::fromLatin1(QByteArray(64, 's').toBase64()));
  return o;
}

// The identity keys are sent as bare strings, so the id 0 given to prekey() is dropped; the weekly
// keys keep the whole object and share weeklyId. Each call makes new keys, so each login brings an
// identity of its own.
QJsonObject deviceKeys(qint64 weeklyId) {
  return QJsonObject{{"identity_signing_key", prekey(0, 0x02, 33, false).value("public_key")},
                     {"identity_agreement_key", prekey(0, 0x01, 33, false).value("public_key")},
                     {"identity_signature", QString::fromLatin1(QByteArray(64, 'i').toBase64())},
                     {"weekly_prekey", prekey(weeklyId, 0x01, 33, true)},
                     {"pq_weekly_prekey", prekey(weeklyId, 0x10, 1185, true)}};
}

// Ids run on from firstId: 10 with a count of 3 gives 10, 11 and 12. Post-quantum keys are signed,
// the others are not.
QJsonArray prekeys(qint64 firstId, int count, bool postQuantum) {
  QJsonArray out;
  for (int i = 0; i < count; ++i) {
    out.append(postQuantum ? prekey(firstId + i, 0x10, 1185, true) : prekey(firstId + i, 0x01, 33, false));
  }
  return out;
}

// Returns before the connection is up. The TLS settings and the handler are in place before
// open(), so the handshake uses the test CA and no early frame is missed. The handler holds this,
// so a Socket must stay at its address.
Socket::Socket(const QUrl& url) {
  ws_.setSslConfiguration(ravok::test::TestPki::instance().clientTls());
  QObject::connect(&ws_, &QWebSocket::textMessageReceived,
                   [this](const QString& text) { frames_.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
  ws_.open(url);
}

bool Socket::waitConnected() {
  return ravok::test::waitUntil([&] { return ws_.state() == QAbstractSocket::ConnectedState; }, 5000);
}

// Also true when the connection attempt failed, since that ends in the same state.
bool Socket::waitClosed() {
  return ravok::test::waitUntil([&] { return ws_.state() == QAbstractSocket::UnconnectedState; }, 5000);
}

void Socket::send(const QString& type, const QJsonObject& payload) {
  ws_.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{"type", type}, {"payload", payload}}).toJson()));
}

// Searches the frames already queued first, oldest first, and removes the match; frames of other
// types stay for later calls.
std::optional<QJsonObject> Socket::next(const QString& type, int timeoutMs) {
  std::optional<QJsonObject> found;
  // The wait asks once more when it ends: a frame taken stays the one found.
  ravok::test::waitUntil(
      [&] {
        // With two secret_ack frames queued, searching again would take both and return the later
        // one.
        if (found) return true;
        for (qsizetype i = 0; i < frames_.size(); ++i) {
          if (frames_[i].value("type").toString() == type) {
            // A frame without a payload gives an empty object, which still differs from the
            // nullopt of a time-out.
            found = frames_.takeAt(i).value("payload").toObject();
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

// A frame that was already queued counts too, and is taken out. Success costs the full wait.
bool Socket::quiet(const QString& type, int ms) { return !next(type, ms).has_value(); }

void ServiceTest::SetUp() {
  options.pwhashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
  options.pwhashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
  startService();
}

// The new service is constructed before the old one is destroyed, and started after that. Sockets
// opened earlier belong to the old one.
void ServiceTest::startService() {
  service = std::make_unique<DevService>(options, clock);
  ASSERT_TRUE(service->start()) << service->error().toStdString();
}

// The files sit in a member so that they outlive this call, and the options stay set, so later
// starts serve TLS as well.
void ServiceTest::serveOverTls() {
  tlsFiles = std::make_unique<ravok::test::TempDir>();
  ASSERT_TRUE(ravok::test::TestPki::instance().server().writeTo(tlsFiles->path(), "server"));
  options.tlsCertificateFile = tlsFiles->filePath("server.pem");
  options.tlsKeyFile = tlsFiles->filePath("server.key");
  startService();
}

// Ends the service while the clock, the network manager and the TLS files still exist; as members,
// the files would be destroyed before it.
void ServiceTest::TearDown() { service.reset(); }

// A rawBody wins over body, which lets a test send malformed JSON; an empty body sends no bytes,
// not an empty object. Without a token the Authorization header is left out. The status is 0 when
// no HTTP answer came.
Reply ServiceTest::call(const QByteArray& method, const QString& path, const QJsonObject& body, const QString& token,
                        const QByteArray& rawBody, const QByteArray& appVersion) {
  QNetworkRequest request(QUrl(service->baseUrl().toString() + path));
  request.setSslConfiguration(ravok::test::TestPki::instance().clientTls());
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("X-Ravok-App-Version", appVersion);
  request.setRawHeader("X-Ravok-Platform", "windows");
  if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  const QByteArray payload =
      !rawBody.isEmpty() ? rawBody : (body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
  QNetworkReply* reply = nam.sendCustomRequest(request, method, payload);
  EXPECT_TRUE(ravok::test::waitUntil([&] { return reply->isFinished(); }));
  Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QJsonDocument::fromJson(reply->readAll()).object()};
  // The manager owns the reply and would otherwise keep it until the test ends.
  reply->deleteLater();
  return out;
}

// Registering only mails a code; the verify step sends it back with the device keys, and its
// answer brings the user id, the first device and the tokens.
Account ServiceTest::signUp(const QString& email, const QString& username, const QString& password) {
  Account account = Account::of(email, password);
  const Reply registered =
      call("POST", "/v1/auth/register", {{"email", email}, {"username", username}, {"password", password}});
  EXPECT_EQ(registered.status, 200) << registered.code().toStdString();
  QJsonObject verify = deviceKeys();
  verify.insert("email", email);
  verify.insert("code", service->mailedCode(email));
  verify.insert("platform", "windows");
  const Reply admitted = call("POST", "/v1/auth/verify", verify);
  EXPECT_EQ(admitted.status, 200) << admitted.code().toStdString();
  account.userId = admitted.body.value("user_id").toString();
  account.deviceId = admitted.body.value("device_id").toInteger();
  account.access = admitted.body.value("access_token").toString();
  account.refresh = admitted.body.value("refresh_token").toString();
  return account;
}

// Returns the plain reply so that tests can check refusals too. Without revokeDevice the field is
// absent rather than null.
Reply ServiceTest::login(const Account& account, std::optional<qint64> revokeDevice, qint64 weeklyId) {
  QJsonObject body = deviceKeys(weeklyId);
  body.insert("email", account.email);
  body.insert("password", account.password);
  body.insert("platform", "windows");
  if (revokeDevice) body.insert("revoke_device_id", *revokeDevice);
  return call("POST", "/v1/auth/login", body);
}

// Works on a copy: email, password and userId carry over, while the device and tokens are new, so
// the caller's account stays usable as the other device.
Account ServiceTest::loginAs(const Account& account) {
  const Reply reply = login(account);
  EXPECT_EQ(reply.status, 200) << reply.code().toStdString();
  Account device = account;
  device.deviceId = reply.body.value("device_id").toInteger();
  device.access = reply.body.value("access_token").toString();
  device.refresh = reply.body.value("refresh_token").toString();
  return device;
}

// The scheme follows the service, so the same call works after serveOverTls(). The extraQuery is
// the value of purpose, not a whole query string. The socket may still be connecting on return.
std::unique_ptr<Socket> ServiceTest::connect(const QString& token, const QString& extraQuery) {
  QUrl url = service->baseUrl().resolved(QUrl(QStringLiteral("/v1/ws")));
  url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("token"), token);
  if (!extraQuery.isEmpty()) query.addQueryItem(QStringLiteral("purpose"), extraQuery);
  url.setQuery(query);
  return std::make_unique<Socket>(url);
}

QString ServiceTest::direct(const Account& by, const Account& with) {
  const Reply made = call("POST", "/v1/conversations", {{"participant_id", with.userId}}, by.access);
  EXPECT_TRUE(made.status == 200 || made.status == 201) << made.code().toStdString();
  return made.body.value("id").toString();
}

// The member list holds the others alone; the maker is known by the token. The name is sent as
// base64 of its UTF-8 bytes: group becomes Z3JvdXA=.
QString ServiceTest::group(const Account& by, const QList<Account>& others, const QString& name) {
  QJsonArray ids;
  for (const Account& other : others) ids.append(other.userId);
  const Reply made =
      call("POST", "/v1/conversations",
           {{"type", "group"}, {"group_name_enc", QString::fromLatin1(name.toUtf8().toBase64())}, {"member_ids", ids}},
           by.access);
  EXPECT_EQ(made.status, 201) << made.code().toStdString();
  return made.body.value("id").toString();
}

}  // namespace ravok::devservice::test
