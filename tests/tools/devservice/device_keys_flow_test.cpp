// Two client cores, each with its own database, key store and session, against the loopback
// service through the app's account, device, key and user clients: sign-up with e-mail
// verification, sign-in with device keys and the device limit, publishing and topping up prekeys,
// fetching each other's bundles (which pass the full bundle check), passwords and sign-out.

#include "app/core/network/fake_session_tokens.h"
#include "app/core/storage/database_fixture.h"
#include "core/crypto/device_key_manager.h"
#include "core/crypto/prekey_top_up.h"
#include "core/network/api_client.h"
#include "core/network/auth_api.h"
#include "core/network/user_api.h"
#include "service_fixture.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

using network::ApiException;
using ravok::test::await;

class RecordingDeviceWatch final : public network::NewDeviceWatch {
 public:
  QCoro::Task<void> sawDeviceList(QString userId, QList<qint64> deviceIds, bool) override {
    seen[userId] = deviceIds;
    co_return;
  }
  QHash<QString, QList<qint64>> seen;
};

// The code of the ApiException that `task` fails with (empty when it does not fail so).
template <typename T>
QString refusalOf(QCoro::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const ApiException& e) {
    return e.code().value_or(QString());
  }
  return {};
}

// One installation of the app.
class Core {
 public:
  explicit Core(const QUrl& base) {
    storage::AppDatabase::Setup setup;
    setup.folders.documents = dir.filePath("docs");
    setup.folders.applicationSupport = dir.filePath("support");
    setup.folders.environment = QProcessEnvironment();
    setup.folders.temporary = dir.filePath("tmp");
    setup.keys = std::make_shared<storage::test::FakeKeyStore>();
    setup.emptying = std::make_shared<storage::test::RecordingEmptying>();
    setup.media = std::make_shared<storage::test::FakeMediaHooks>(dir.filePath("media"));
    setup.clock = &keyClock;
    db = std::make_unique<storage::AppDatabase>(std::move(setup));
    keys = std::make_unique<crypto::DeviceKeyManager>(*db, secrets, keyClock);

    network::ApiClientOptions options;
    options.baseUrl = base.toString();
    http = network::buildApiDio(
        tokens, [](std::optional<QString>) -> QCoro::Task<void> { co_return; }, std::move(options));
    api = std::make_unique<network::ApiClient>(*http);
    auth = std::make_unique<network::AuthApi>(*api);
    devices = std::make_unique<network::DeviceApi>(*api, tokens, watch);
    keyApi = std::make_unique<network::KeyApi>(*api, tokens);
    users = std::make_unique<network::UserApi>(*api);
    topUp = std::make_unique<crypto::PreKeyTopUp>(*keyApi, *keys);
  }

  // The admission of a session as the session layer runs it: a new identity and weekly pair go
  // with the request; after it, the pair is accepted and the first one-time prekeys published.
  void verify(const QString& email, const QString& code, bool acceptWeekly = true) {
    const crypto::IdentityKey identity = await(keys->makeIdentity());
    const crypto::WeeklyPair pair = weekly();
    admitted(await(auth->verify(code, email, identity, pair)), acceptWeekly);
  }
  void login(const QString& email, std::optional<qint64> revoke = std::nullopt) {
    const crypto::IdentityKey identity = await(keys->makeIdentity());
    const crypto::WeeklyPair pair = weekly();
    admitted(await(auth->login(email, identity, QStringLiteral("password1"), revoke, pair)), true);
  }
  QString loginRefusal(const QString& email) {
    const crypto::IdentityKey identity = await(keys->makeIdentity());
    const crypto::WeeklyPair pair = weekly();
    return refusalOf(auth->login(email, identity, QStringLiteral("password1"), std::nullopt, pair));
  }

  QString userId() const { return tokens.userId.value_or(QString()); }

  ravok::test::TempDir dir;
  ravok::test::FakeClock keyClock;
  ravok::test::FakeSecureStore secrets;
  std::unique_ptr<storage::AppDatabase> db;
  std::unique_ptr<crypto::DeviceKeyManager> keys;
  ravok::test::FakeSessionTokens tokens;
  RecordingDeviceWatch watch;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;
  std::unique_ptr<network::AuthApi> auth;
  std::unique_ptr<network::DeviceApi> devices;
  std::unique_ptr<network::KeyApi> keyApi;
  std::unique_ptr<network::UserApi> users;
  std::unique_ptr<crypto::PreKeyTopUp> topUp;
  qint64 deviceId = 0;

 private:
  crypto::WeeklyPair weekly() {
    pending = await(keys->weeklyPrekeysToPublish());
    EXPECT_TRUE(pending);
    return *pending;
  }
  void admitted(const network::AuthAdmitResult& result, bool acceptWeekly) {
    tokens.signIn(result.accessToken, result.refreshToken, result.userId);
    deviceId = result.deviceId;
    if (!acceptWeekly) return;
    await(keys->weeklyPrekeysAccepted(*pending));
    const QList<crypto::Prekey> classic = await(keys->makeOneTimePrekeys());
    const QList<crypto::Prekey> postQuantum = await(keys->makePqOneTimePrekeys());
    await(keyApi->uploadBundle(postQuantum, classic, std::nullopt));
  }

  std::optional<crypto::WeeklyPair> pending;
};

class DeviceKeysFlowTest : public ServiceTest {
 protected:
  std::unique_ptr<Core> signUp(const QString& email, const QString& username, bool acceptWeekly = true) {
    auto core = std::make_unique<Core>(service->baseUrl());
    const network::RegisterResult registered = await(core->auth->registerAccount(email, "password1", username));
    EXPECT_EQ(registered.expiresInSeconds, 900);
    core->verify(email, service->mailedCode(email), acceptWeekly);
    return core;
  }
};

TEST_F(DeviceKeysFlowTest, TwoCoresSignUpPublishKeysAndFetchEachOthersBundles) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto aliceLaptop = std::make_unique<Core>(service->baseUrl());
  aliceLaptop->login("alice@example.com");
  EXPECT_EQ(aliceLaptop->userId(), alice->userId());

  for (Core* core : {alice.get(), bob.get(), aliceLaptop.get()}) {
    const crypto::PrekeyCounts stock = await(core->keyApi->prekeyCounts());
    EXPECT_EQ(stock.classic, 100);
    EXPECT_EQ(stock.postQuantum, 100);
    EXPECT_FALSE(await(core->topUp->topUpIfNeeded())) << "the stock is full and the weekly pair fresh";
  }

  // Alice seals to Bob's devices and her own other device: list them, fetch and check each bundle.
  const QList<network::DeviceEntry> bobs = await(alice->devices->listDevices(bob->userId()));
  ASSERT_EQ(bobs.size(), 1);
  EXPECT_EQ(alice->watch.seen.value(bob->userId()), QList<qint64>{bob->deviceId});
  const crypto::KeyBundle bobsBundle = await(alice->keyApi->fetchBundle(bob->userId(), bobs[0].deviceId));
  EXPECT_NO_THROW(crypto::checkBundle(bobsBundle));
  EXPECT_EQ(bobsBundle.identity, await(bob->keys->identity()));
  ASSERT_TRUE(bobsBundle.oneTimePrekey && bobsBundle.pqOneTimePrekey);
  const quint32 handedOut = bobsBundle.oneTimePrekey->id;
  const auto stored = await(bob->db->transaction([handedOut](storage::Connection& c) {
    return crypto::DeviceKeyManager::findOneTimePrekey(c, crypto::PrekeyKind::classic, handedOut);
  }));
  ASSERT_TRUE(stored) << "the private half of the handed-out prekey is on Bob's device";
  EXPECT_EQ(stored->publicKey, bobsBundle.oneTimePrekey->publicKey);
  EXPECT_NE(await(alice->keyApi->fetchBundle(bob->userId(), bob->deviceId)).oneTimePrekey->id, handedOut);

  for (const network::DeviceEntry& device : await(bob->devices->listDevices(alice->userId()))) {
    EXPECT_NO_THROW(crypto::checkBundle(await(bob->keyApi->fetchBundle(alice->userId(), device.deviceId))));
  }
  const network::UserProfile found = await(bob->users->findByUsername(QStringLiteral("  Alice ")));
  EXPECT_EQ(found.userId, alice->userId());
  EXPECT_EQ(await(bob->users->getUserById(alice->userId())).username, QStringLiteral("alice"));
  EXPECT_EQ(await(bob->users->getMe()).userId, bob->userId());

  // Signing out removes the laptop; its bundle is gone.
  await(aliceLaptop->devices->deleteDevice(aliceLaptop->deviceId, Millis(5000)));
  EXPECT_THROW(await(bob->keyApi->fetchBundle(alice->userId(), aliceLaptop->deviceId)), network::DeviceGone);
}

TEST_F(DeviceKeysFlowTest, TheDeviceLimitIsMetByGivingUpADevice) {
  options.deviceLimit = 2;
  startService();
  auto phone = signUp("alice@example.com", "alice");
  auto laptop = std::make_unique<Core>(service->baseUrl());
  laptop->login("alice@example.com");

  auto desktop = std::make_unique<Core>(service->baseUrl());
  EXPECT_EQ(desktop->loginRefusal("alice@example.com"), "DEVICE_LIMIT_REACHED");
  const network::DeviceListing listing = await(phone->devices->listMyDevices());
  EXPECT_EQ(listing.limit, 2);
  ASSERT_EQ(listing.devices.size(), 2);
  EXPECT_TRUE(listing.devices[0].isCurrent);
  EXPECT_EQ(listing.devices[0].platform, "windows");
  EXPECT_EQ(phone->watch.seen.value(phone->userId()), (QList<qint64>{phone->deviceId, laptop->deviceId}));

  desktop->login("alice@example.com", laptop->deviceId);
  EXPECT_EQ(refusalOf(laptop->users->getMe()), "DEVICE_REVOKED");
  EXPECT_EQ(await(desktop->devices->listMyDevices()).devices.size(), 2);
}

TEST_F(DeviceKeysFlowTest, TopUpTakesAnAlreadyPublishedWeeklyPairAsAcceptedAndRefills) {
  // The verification reply was lost before the weekly pair was marked accepted.
  auto alice = signUp("alice@example.com", "alice", /*acceptWeekly=*/false);
  EXPECT_TRUE(await(alice->topUp->topUpIfNeeded()));
  const crypto::PrekeyCounts stock = await(alice->keyApi->prekeyCounts());
  EXPECT_EQ(stock.classic, 100);
  EXPECT_EQ(stock.postQuantum, 100);
  EXPECT_FALSE(await(alice->keys->weeklyPrekeysToPublish())) << "the pair now counts as accepted";

  auto bob = signUp("bob@example.com", "bob");
  for (int i = 0; i < 81; ++i) await(bob->keyApi->fetchBundle(alice->userId(), alice->deviceId));
  EXPECT_EQ(await(alice->keyApi->prekeyCounts()).classic, 19);
  EXPECT_TRUE(await(alice->topUp->topUpIfNeeded()));
  EXPECT_EQ(await(alice->keyApi->prekeyCounts()).classic, 119);
  EXPECT_NO_THROW(crypto::checkBundle(await(bob->keyApi->fetchBundle(alice->userId(), alice->deviceId))));
}

TEST_F(DeviceKeysFlowTest, PasswordsAreResetAndChangedThroughTheAccountClient) {
  auto alice = signUp("alice@example.com", "alice");
  EXPECT_EQ(await(alice->auth->forgotPassword("alice@example.com")).resendAfterSeconds, 60);
  await(alice->auth->resetPassword(service->mailedCode("alice@example.com"), "alice@example.com", "password2"));
  EXPECT_EQ(refusalOf(alice->auth->changePassword("password1", "password3")), "PASSWORD_INCORRECT");
  await(alice->auth->changePassword("password2", "password1"));
  auto laptop = std::make_unique<Core>(service->baseUrl());
  laptop->login("alice@example.com");
  EXPECT_EQ(laptop->userId(), alice->userId());
}

}  // namespace
}  // namespace ravok::devservice::test
