#include "client_core.h"

#include "support/database_fixture.h"
#include "support/task_helpers.h"
#include "support/test_pki.h"

namespace ravok::devservice::test {

using ravok::test::await;

ClientCore::ClientCore(const QUrl& base) : base_(base) {
  db = std::make_unique<storage::AppDatabase>(storage::test::testDatabaseSetup(dir, keyClock));
  keys = std::make_unique<crypto::DeviceKeyManager>(*db, secrets, keyClock);
  sessions = std::make_unique<crypto::RatchetSessions>(*db, *keys, *this, crypto::RandomSource::system(), keyClock);
  chat = std::make_unique<crypto::ChatCrypto>(*db, *this, *sessions, *this);

  network::ApiClientOptions options;
  options.baseUrl = base.toString();
  options.tls = ravok::test::TestPki::instance().clientTls();
  http = network::buildApiDio(
      tokens, [](std::optional<QString>) -> QCoro::Task<void> { co_return; }, std::move(options));
  api = std::make_unique<network::ApiClient>(*http);
  auth = std::make_unique<network::AuthApi>(*api);
  devices = std::make_unique<network::DeviceApi>(*api, tokens, *this);
  keyApi = std::make_unique<network::KeyApi>(*api, tokens);
  users = std::make_unique<network::UserApi>(*api);
  prekeyApi = std::make_unique<app::KeyApiPrekeys>(*keyApi);
  topUp = std::make_unique<crypto::PreKeyTopUp>(*prekeyApi, *keys);
}

ClientCore::~ClientCore() {
  if (ws) await(ws->stop());
}

crypto::WeeklyPair ClientCore::weekly() {
  pending_ = await(keys->weeklyPrekeysToPublish());
  EXPECT_TRUE(pending_);
  return *pending_;
}

void ClientCore::verify(const QString& email, const QString& code, bool acceptWeekly) {
  const crypto::IdentityKey identity = await(keys->makeIdentity());
  const crypto::WeeklyPair pair = weekly();
  admitted(await(auth->verify(code, email, identity, pair)), acceptWeekly);
}

void ClientCore::login(const QString& email, std::optional<qint64> revoke) {
  const crypto::IdentityKey identity = await(keys->makeIdentity());
  const crypto::WeeklyPair pair = weekly();
  admitted(await(auth->login(email, identity, QStringLiteral("password1"), revoke, pair)), true);
}

QString ClientCore::loginRefusal(const QString& email) {
  const crypto::IdentityKey identity = await(keys->makeIdentity());
  const crypto::WeeklyPair pair = weekly();
  return refusalOf(auth->login(email, identity, QStringLiteral("password1"), std::nullopt, pair));
}

void ClientCore::admitted(const network::AuthAdmitResult& result, bool acceptWeekly) {
  tokens.signIn(result.accessToken, result.refreshToken, result.userId);
  deviceId = result.deviceId;
  if (!acceptWeekly) return;
  await(keys->weeklyPrekeysAccepted(*pending_));
  const QList<crypto::Prekey> classic = await(keys->makeOneTimePrekeys());
  const QList<crypto::Prekey> postQuantum = await(keys->makePqOneTimePrekeys());
  await(keyApi->uploadBundle(postQuantum, classic, std::nullopt));
}

bool ClientCore::online() {
  network::WsManager::Dependencies deps;
  deps.clock = &Clock::system();
  deps.baseAddress = base_.toString();
  deps.tls = ravok::test::TestPki::instance().clientTls();
  deps.accessToken = [this]() -> QCoro::Task<std::optional<QString>> {
    co_return std::optional<QString>(tokens.access);
  };
  ws = std::make_unique<network::WsManager>(std::move(deps));
  QObject::connect(ws.get(), &network::WsManager::eventReceived,
                   [this](const network::WsEvent& e) { events.append(e); });
  await(ws->start());
  return ravok::test::waitUntil([&] { return ws->state() == network::WsConnectionState::Connected; }, 5000);
}

std::optional<network::WsEvent> takeEvent(QList<network::WsEvent>& events, const QString& type, int timeoutMs) {
  std::optional<network::WsEvent> found;
  ravok::test::waitUntil(
      [&] {
        for (qsizetype i = 0; i < events.size(); ++i) {
          if (events[i].type == type) {
            found = events.takeAt(i);
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

std::optional<network::WsEvent> ClientCore::next(const QString& type, int timeoutMs) {
  return takeEvent(events, type, timeoutMs);
}

QCoro::Task<void> ClientCore::sawDeviceList(QString userId, QList<qint64> deviceIds, bool) {
  seenDeviceLists[userId] = deviceIds;
  co_return;
}

QCoro::Task<std::optional<QString>> ClientCore::getUserId() { co_return std::optional<QString>(tokens.userId); }

QCoro::Task<std::optional<qint64>> ClientCore::getDeviceId() {
  co_return deviceId > 0 ? std::optional<qint64>(deviceId) : std::nullopt;
}

QCoro::Task<crypto::KeyBundle> ClientCore::fetchBundle(QString userId, qint64 deviceId) {
  co_return co_await keyApi->fetchBundle(std::move(userId), deviceId);
}

QCoro::Task<void> ClientCore::sawDevice(QString, qint64) { co_return; }

}  // namespace ravok::devservice::test
