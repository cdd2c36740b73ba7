// Two client cores with real device keys against the loopback service: sign-up and sign-in carry
// the identity and the weekly pair, one-time prekeys are published and topped up, and each side's
// fetched bundle passes the full bundle check (every signature verified).

#include <QJsonArray>

#include "app/core/network/fake_session_tokens.h"
#include "app/core/storage/database_fixture.h"
#include "core/crypto/device_key_manager.h"
#include "core/crypto/prekey_top_up.h"
#include "core/network/api_client.h"
#include "service_fixture.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

using crypto::Prekey;
using crypto::WeeklyPair;
using ravok::test::await;

QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QJsonObject prekeyJson(const Prekey& p) {
  QJsonObject o{{"id", qint64(p.id)}, {"public_key", base64(p.publicKey)}};
  if (p.signature) o.insert("signature", base64(*p.signature));
  return o;
}

QJsonArray prekeyList(const QList<Prekey>& list) {
  QJsonArray out;
  for (const Prekey& p : list) out.append(prekeyJson(p));
  return out;
}

// The device keys of sign-in and verification: the identity keys, then the weekly pair.
QJsonObject deviceKeysJson(const crypto::IdentityKey& identity, const WeeklyPair& weekly) {
  return QJsonObject{{"identity_signing_key", base64(identity.signingKey)},
                     {"identity_agreement_key", base64(identity.agreementKey)},
                     {"identity_signature", base64(identity.signature)},
                     {"weekly_prekey", prekeyJson(weekly.classic)},
                     {"pq_weekly_prekey", prekeyJson(weekly.postQuantum)}};
}

std::optional<Prekey> prekeyOf(const QJsonObject& bundle, const QString& member) {
  if (!bundle.value(member).isObject()) return std::nullopt;
  const QJsonObject o = bundle.value(member).toObject();
  Prekey p;
  p.id = static_cast<quint32>(o.value("id").toInteger());
  p.publicKey = QByteArray::fromBase64(o.value("public_key").toString().toLatin1());
  if (o.value("signature").isString()) p.signature = QByteArray::fromBase64(o.value("signature").toString().toLatin1());
  return p;
}

crypto::KeyBundle bundleOf(const QJsonObject& o) {
  crypto::KeyBundle bundle;
  bundle.identity.signingKey = QByteArray::fromBase64(o.value("identity_signing_key").toString().toLatin1());
  bundle.identity.agreementKey = QByteArray::fromBase64(o.value("identity_agreement_key").toString().toLatin1());
  bundle.identity.signature = QByteArray::fromBase64(o.value("identity_signature").toString().toLatin1());
  bundle.weeklyPrekey = prekeyOf(o, "weekly_prekey");
  bundle.pqWeeklyPrekey = prekeyOf(o, "pq_weekly_prekey");
  bundle.oneTimePrekey = prekeyOf(o, "prekey");
  bundle.pqOneTimePrekey = prekeyOf(o, "pq_prekey");
  return bundle;
}

// The key resource as the top-up uses it, over the app's HTTP client.
class HttpPrekeyApi : public crypto::PrekeyApi {
 public:
  explicit HttpPrekeyApi(network::ApiClient& api) : api_(api) {}

  QCoro::Task<crypto::PrekeyCounts> prekeyCounts() override {
    const network::ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/keys/count"));
    const QJsonObject o = reply.data().toObject();
    crypto::PrekeyCounts counts;
    counts.classic = o.value("count").toInt();
    counts.postQuantum = o.value("pq_count").toInt();
    co_return counts;
  }

  QCoro::Task<crypto::PrekeyCounts> uploadBundle(QList<Prekey> pqPrekeys, QList<Prekey> prekeys,
                                                 std::optional<WeeklyPair> weekly) override {
    QJsonObject body;
    if (weekly) {
      body.insert("weekly_prekey", prekeyJson(weekly->classic));
      body.insert("pq_weekly_prekey", prekeyJson(weekly->postQuantum));
    }
    body.insert("prekeys", prekeyList(prekeys));
    body.insert("pq_prekeys", prekeyList(pqPrekeys));
    ++uploads;
    const network::ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/keys/bundle"), QJsonValue(body));
    const QJsonObject o = reply.data().toObject();
    crypto::PrekeyCounts stored;
    stored.classic = o.value("prekeys_stored").toInt();
    stored.postQuantum = o.value("pq_prekeys_stored").toInt();
    co_return stored;
  }

  std::optional<QString> errorCode(const std::exception_ptr& error) const override {
    const auto e = network::apiExceptionOf(error);
    return e ? e->code() : std::nullopt;
  }

  int uploads = 0;

 private:
  network::ApiClient& api_;
};

// One installation: its own database and key store, its session and its HTTP client.
struct Core {
  ravok::test::TempDir dir;
  ravok::test::FakeClock keyClock;
  std::unique_ptr<storage::AppDatabase> db;
  ravok::test::FakeSecureStore secrets;
  std::unique_ptr<crypto::DeviceKeyManager> keyManager;
  crypto::DeviceKeyManager& keys;
  ravok::test::FakeSessionTokens tokens;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;
  std::unique_ptr<HttpPrekeyApi> keyApi;
  std::unique_ptr<crypto::PreKeyTopUp> topUp;

  explicit Core(const QUrl& base) : keys(makeKeys()) {
    network::ApiClientOptions options;
    options.baseUrl = base.toString();
    http = network::buildApiDio(
        tokens, [](std::optional<QString>) -> QCoro::Task<void> { co_return; }, std::move(options));
    api = std::make_unique<network::ApiClient>(*http);
    keyApi = std::make_unique<HttpPrekeyApi>(*api);
    topUp = std::make_unique<crypto::PreKeyTopUp>(*keyApi, keys);
  }

  crypto::DeviceKeyManager& makeKeys() {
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
    keyManager = std::make_unique<crypto::DeviceKeyManager>(*db, secrets, keyClock);
    return *keyManager;
  }

  QJsonObject call(QByteArray method, QString path, std::optional<QJsonValue> body = {}) {
    return await(api->call(std::move(method), std::move(path), std::move(body))).data().toObject();
  }

  // The admission of a new session: a new identity and weekly pair travel with the request.
  void admit(const QString& route, QJsonObject body, bool acceptWeekly = true) {
    const crypto::IdentityKey identity = await(keys.makeIdentity());
    const std::optional<WeeklyPair> weekly = await(keys.weeklyPrekeysToPublish());
    ASSERT_TRUE(weekly);
    const QJsonObject keysJson = deviceKeysJson(identity, *weekly);
    for (auto it = keysJson.constBegin(); it != keysJson.constEnd(); ++it) body.insert(it.key(), it.value());
    body.insert("platform", "windows");
    const QJsonObject admitted = call("POST", route, QJsonValue(body));
    tokens.signIn(admitted.value("access_token").toString(), admitted.value("refresh_token").toString(),
                  admitted.value("user_id").toString());
    deviceId = admitted.value("device_id").toInteger();
    if (acceptWeekly) await(keys.weeklyPrekeysAccepted(*weekly));
  }

  QString userId() const { return tokens.userId.value_or(QString()); }
  qint64 deviceId = 0;
};

class DeviceKeysFlowTest : public ServiceTest {
 protected:
  std::unique_ptr<Core> signUp(const QString& email, const QString& username, bool acceptWeekly = true) {
    auto core = std::make_unique<Core>(service->baseUrl());
    core->call("POST", "/v1/auth/register",
               QJsonValue(QJsonObject{{"email", email}, {"username", username}, {"password", "password1"}}));
    core->admit("/v1/auth/verify", QJsonObject{{"email", email}, {"code", service->mailedCode(email)}}, acceptWeekly);
    return core;
  }
};

TEST_F(DeviceKeysFlowTest, PublishedKeysComeBackIntactAndPassTheBundleCheck) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto aliceLaptop = std::make_unique<Core>(service->baseUrl());
  aliceLaptop->admit("/v1/auth/login", QJsonObject{{"email", "alice@example.com"}, {"password", "password1"}});

  // After admission: the first batches of one-time prekeys, without a weekly pair.
  for (Core* core : {alice.get(), bob.get(), aliceLaptop.get()}) {
    const QList<Prekey> classic = await(core->keys.makeOneTimePrekeys());
    const QList<Prekey> postQuantum = await(core->keys.makePqOneTimePrekeys());
    const crypto::PrekeyCounts stored = await(core->keyApi->uploadBundle(postQuantum, classic, std::nullopt));
    EXPECT_EQ(stored.classic, 100);
    EXPECT_EQ(stored.postQuantum, 100);
    EXPECT_FALSE(await(core->topUp->topUpIfNeeded())) << "the stock is full and the weekly pair fresh";
  }

  // Each side fetches the other's devices and bundles; every one passes the full check.
  auto fetch = [&](Core& from, const Core& of, qint64 device) {
    return bundleOf(from.call("GET", QStringLiteral("/v1/keys/bundle/%1/%2").arg(of.userId()).arg(device)));
  };
  const crypto::KeyBundle bobsBundle = fetch(*alice, *bob, bob->deviceId);
  EXPECT_NO_THROW(crypto::checkBundle(bobsBundle));
  EXPECT_EQ(bobsBundle.identity, await(bob->keys.identity()));
  ASSERT_TRUE(bobsBundle.oneTimePrekey && bobsBundle.pqOneTimePrekey);
  EXPECT_EQ(bobsBundle.oneTimePrekey->id, 1u);

  const QJsonArray aliceDevices = bob->call("GET", "/v1/devices/" + alice->userId()).value("devices").toArray();
  ASSERT_EQ(aliceDevices.size(), 2);
  for (const QJsonValue& d : aliceDevices) {
    const crypto::KeyBundle bundle = fetch(*bob, *alice, d.toObject().value("device_id").toInteger());
    EXPECT_NO_THROW(crypto::checkBundle(bundle));
  }
  // The private half of the handed-out prekey is still on Bob's device.
  const quint32 handedOut = bobsBundle.oneTimePrekey->id;
  const std::optional<crypto::StoredPrekey> stored = await(bob->db->transaction([handedOut](storage::Connection& c) {
    return crypto::DeviceKeyManager::findOneTimePrekey(c, crypto::PrekeyKind::classic, handedOut);
  }));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->publicKey, bobsBundle.oneTimePrekey->publicKey);
}

TEST_F(DeviceKeysFlowTest, TopUpFillsTheStockAndTakesAnAlreadyPublishedWeeklyPairAsAccepted) {
  // The verification reply was lost before the weekly pair was marked accepted.
  auto alice = signUp("alice@example.com", "alice", /*acceptWeekly=*/false);
  EXPECT_TRUE(await(alice->topUp->topUpIfNeeded()));
  EXPECT_EQ(alice->keyApi->uploads, 2) << "first with the pair (refused as in use), then without it";
  const QJsonObject counts = alice->call("GET", "/v1/keys/count");
  EXPECT_EQ(counts.value("count").toInt(), 100);
  EXPECT_EQ(counts.value("pq_count").toInt(), 100);
  EXPECT_FALSE(await(alice->keys.weeklyPrekeysToPublish())) << "the pair now counts as accepted";

  // Bundles fetched down to the low-water mark make the next top-up publish a new batch.
  auto bob = signUp("bob@example.com", "bob");
  for (int i = 0; i < 81; ++i) bob->call("GET", QStringLiteral("/v1/keys/bundle/%1/%2").arg(alice->userId()).arg(alice->deviceId));
  EXPECT_EQ(alice->call("GET", "/v1/keys/count").value("count").toInt(), 19);
  EXPECT_TRUE(await(alice->topUp->topUpIfNeeded()));
  EXPECT_EQ(alice->call("GET", "/v1/keys/count").value("count").toInt(), 119);
  EXPECT_NO_THROW(crypto::checkBundle(
      bundleOf(bob->call("GET", QStringLiteral("/v1/keys/bundle/%1/%2").arg(alice->userId()).arg(alice->deviceId)))));
}

}  // namespace
}  // namespace ravok::devservice::test
