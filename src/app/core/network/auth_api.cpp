/*
 * Carries out the account, device and key requests and converts key material between the crypto
 * types and JSON. Verify and login add the device's keys to their payload and return the new
 * session's ids and tokens, which are handed to the caller and not stored here. The device lists
 * also report the ids they contain to a watch. Key calls and the listing of a user's devices first
 * make sure an access token exists. The JSON helpers are shared, so uploads and replies use the
 * same prekey fields and Base64 form.
 */
#include "core/network/auth_api.h"

#include "core/network/resource_support.h"

namespace ravok::network {

using namespace json;

namespace {

// Five seconds, in milliseconds, for the two calls that remove a push token; the calls that set
// one pass no limit.
constexpr Millis kPushTokenLimit{5000};

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

std::optional<crypto::Prekey> optionalPrekey(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  // Absent and null both mean that the bundle has no such prekey; anything else goes through
  // prekeyFromJson in full.
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  return prekeyFromJson(object(v, "a prekey"));
}

// Throws when the source has no token or an empty one, so callers await it before sending. The
// source is held by reference across a suspension and must outlive the wait.
QCoro::Task<void> requireAccessToken(SessionTokenSource& tokens) {
  const std::optional<QString> token = co_await tokens.getAccessToken();
  if (!token || token->isEmpty()) throw MissingAccessToken();
}

}  // namespace

RegisterResult RegisterResult::fromJson(const QJsonObject& o) {
  return RegisterResult{number(o, QStringLiteral("expires_in_seconds")),
                        number(o, QStringLiteral("resend_after_seconds"))};
}

AuthAdmitResult AuthAdmitResult::fromJson(const QJsonObject& o) {
  AuthAdmitResult r;
  r.userId = text(o, QStringLiteral("user_id"));
  r.deviceId = number(o, QStringLiteral("device_id"));
  r.accessToken = text(o, QStringLiteral("access_token"));
  r.refreshToken = text(o, QStringLiteral("refresh_token"));
  r.username = optText(o, QStringLiteral("username"));
  return r;
}

DeviceRow DeviceRow::fromJson(const QJsonObject& o) {
  DeviceRow d;
  d.id = number(o, QStringLiteral("id"));
  d.platform = optText(o, QStringLiteral("platform"), QString());
  d.label = looseText(o, QStringLiteral("label"));
  // An empty label counts as no label, so code that shows devices has one case to handle.
  if (d.label && d.label->isEmpty()) d.label.reset();
  d.createdAt = isoStrict(o, QStringLiteral("created_at"));
  d.isCurrent = optBool(o, QStringLiteral("is_current"));
  return d;
}

// User u1 and device 3 give the text "DeviceGone(u1/3)". The base class is initialised before the
// members, so the text is built while userId is still whole and the move comes afterwards.
DeviceGone::DeviceGone(QString userId, qint64 deviceId)
    : std::runtime_error(QStringLiteral("DeviceGone(%1/%2)").arg(userId).arg(deviceId).toStdString()),
      userId_(std::move(userId)),
      deviceId_(deviceId) {}

QJsonObject prekeyJson(const crypto::Prekey& prekey) {
  QJsonObject o{{QStringLiteral("id"), static_cast<qint64>(prekey.id)},
                {QStringLiteral("public_key"), b64(prekey.publicKey)}};
  // Written only when the prekey has a signature; prekeyFromJson reads a missing field back as
  // none.
  if (prekey.signature) o.insert(QStringLiteral("signature"), b64(*prekey.signature));
  return o;
}

crypto::Prekey prekeyFromJson(const QJsonObject& o) {
  crypto::Prekey p;
  // prekeyJson widens the id to 64 bits for JSON, and this cast brings it back to 32.
  p.id = static_cast<quint32>(number(o, QStringLiteral("id")));
  p.publicKey = base64(o, QStringLiteral("public_key"));
  // optText only tests for presence here; base64 then reads the same field again and decodes it.
  if (optText(o, QStringLiteral("signature"))) p.signature = base64(o, QStringLiteral("signature"));
  return p;
}

// The key part of the payload for both verify and login, which insert their own fields afterwards.
// Renaming a field here changes both requests.
QJsonObject deviceKeysJson(const crypto::IdentityKey& identity, const crypto::WeeklyPair& weekly) {
  return QJsonObject{{QStringLiteral("identity_signing_key"), b64(identity.signingKey)},
                     {QStringLiteral("identity_agreement_key"), b64(identity.agreementKey)},
                     {QStringLiteral("identity_signature"), b64(identity.signature)},
                     {QStringLiteral("weekly_prekey"), prekeyJson(weekly.classic)},
                     {QStringLiteral("pq_weekly_prekey"), prekeyJson(weekly.postQuantum)}};
}

// The identity fields are read unconditionally, while each of the four prekeys may be missing.
// One-time prekeys arrive under the short names "prekey" and "pq_prekey". Signatures are decoded
// here but not verified.
crypto::KeyBundle keyBundleFromJson(const QJsonObject& o) {
  crypto::KeyBundle b;
  b.identity.signingKey = base64(o, QStringLiteral("identity_signing_key"));
  b.identity.agreementKey = base64(o, QStringLiteral("identity_agreement_key"));
  b.identity.signature = base64(o, QStringLiteral("identity_signature"));
  b.weeklyPrekey = optionalPrekey(o, QStringLiteral("weekly_prekey"));
  b.pqWeeklyPrekey = optionalPrekey(o, QStringLiteral("pq_weekly_prekey"));
  b.oneTimePrekey = optionalPrekey(o, QStringLiteral("prekey"));
  b.pqOneTimePrekey = optionalPrekey(o, QStringLiteral("pq_prekey"));
  return b;
}

// --- AuthApi ------------------------------------------------------------------------------------

QCoro::Task<RegisterResult> AuthApi::registerAccount(QString email, QString password, QString username) {
  // Registering gives no session: the result holds two durations in seconds, and tokens come from
  // verify or login.
  const QJsonObject payload{
      {QStringLiteral("email"), email}, {QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/auth/register"), payload);
  co_return RegisterResult::fromJson(replyObject(reply));
}

QCoro::Task<AuthAdmitResult> AuthApi::verify(QString code, QString email, crypto::IdentityKey identity,
                                             crypto::WeeklyPair weekly) {
  QJsonObject payload = deviceKeysJson(identity, weekly);
  payload.insert(QStringLiteral("email"), email);
  payload.insert(QStringLiteral("code"), code);
  // kAppPlatform is "windows" whatever system the app is built for, unlike kRunningPlatform, which
  // follows the build target.
  payload.insert(QStringLiteral("platform"), QString::fromLatin1(kAppPlatform));
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/auth/verify"), payload);
  co_return AuthAdmitResult::fromJson(replyObject(reply));
}

QCoro::Task<AuthAdmitResult> AuthApi::login(QString email, crypto::IdentityKey identity, QString password,
                                            std::optional<qint64> revokeDeviceId, crypto::WeeklyPair weekly) {
  QJsonObject payload = deviceKeysJson(identity, weekly);
  payload.insert(QStringLiteral("email"), email);
  payload.insert(QStringLiteral("password"), password);
  payload.insert(QStringLiteral("platform"), QString::fromLatin1(kAppPlatform));
  // Zero and negative ids are treated like no id: 7 is sent, 0 leaves the field out.
  if (revokeDeviceId && *revokeDeviceId > 0) payload.insert(QStringLiteral("revoke_device_id"), *revokeDeviceId);
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/auth/login"), payload);
  co_return AuthAdmitResult::fromJson(replyObject(reply));
}

QCoro::Task<ForgotResult> AuthApi::forgotPassword(QString email) {
  const QJsonObject payload{{QStringLiteral("email"), email}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/auth/password/forgot"), payload);
  co_return ForgotResult::fromJson(replyObject(reply));
}

QCoro::Task<void> AuthApi::resetPassword(QString code, QString email, QString newPassword) {
  const QJsonObject payload{
      {QStringLiteral("email"), email}, {QStringLiteral("code"), code}, {QStringLiteral("password"), newPassword}};
  // Success is simply the absence of an exception; the reply's body is not read.
  co_await api_.call("POST", QStringLiteral("/v1/auth/password/reset"), payload);
}

QCoro::Task<void> AuthApi::changePassword(QString currentPassword, QString newPassword) {
  const QJsonObject payload{{QStringLiteral("current_password"), currentPassword},
                            {QStringLiteral("new_password"), newPassword}};
  co_await api_.call("POST", QStringLiteral("/v1/auth/password/change"), payload);
}

// --- DeviceApi ----------------------------------------------------------------------------------

QCoro::Task<QList<DeviceEntry>> DeviceApi::listDevices(QString userId) {
  // Checked first, so a signed-out app gets MissingAccessToken without sending a request.
  co_await requireAccessToken(tokens_);
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/devices/") + seg(userId));
  QList<DeviceEntry> entries;
  QList<qint64> ids;
  for (const QJsonObject& e : objects(replyObject(reply), QStringLiteral("devices"), ListRule{.required = true})) {
    entries.append(DeviceEntry{number(e, QStringLiteral("device_id"))});
    ids.append(entries.last().deviceId);
  }
  // Awaited before the return, so the watch has finished with these ids before the caller acts on
  // them. An exception from it fails the whole call, although the list was already read.
  co_await watch_.sawDeviceList(userId, ids, false);
  co_return entries;
}

QCoro::Task<DeviceListing> DeviceApi::listMyDevices() {
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/devices/me"));
  const QJsonObject o = replyObject(reply);
  DeviceListing listing;
  listing.devices = listOf<DeviceRow>(o, QStringLiteral("devices"), &DeviceRow::fromJson, ListRule{.required = true});
  listing.limit = number(o, QStringLiteral("limit"));
  // The watch needs a user id, which comes from the token source. Without one the listing is still
  // returned, but the watch is not told.
  const std::optional<QString> me = co_await tokens_.getUserId();
  if (me && !me->isEmpty()) {
    QList<qint64> ids;
    for (const DeviceRow& d : listing.devices) ids.append(d.id);
    co_await watch_.sawDeviceList(*me, ids, false);
  }
  co_return listing;
}

// Sends with an optional time limit by arming a timer that cancels the request's token. Without a
// limit no token is attached and no timer is started. Both cancel and timer are locals of the
// coroutine, so they live until the send has finished or thrown.
QCoro::Task<void> DeviceApi::sendWithin(ApiRequest request, std::optional<Millis> within) {
  CancellationSource cancel;
  TimerHandle timer;
  if (within) {
    // Has to be attached before the request is moved into send below.
    request.cancel = cancel.token();
    // The callback keeps its own copy of cancel, so it holds no reference into this coroutine's
    // frame.
    timer = api_.http().clock().singleShot(*within, [cancel]() mutable { cancel.cancel(); });
  }
  // The timer stops as soon as the request completes, whichever way.
  co_await api_.send(std::move(request));
}

QCoro::Task<void> DeviceApi::deleteDevice(qint64 deviceId, std::optional<Millis> within) {
  ApiRequest request;
  request.method = "DELETE";
  request.path = QStringLiteral("/v1/devices/") + QString::number(deviceId);
  co_await sendWithin(std::move(request), within);
}

QCoro::Task<void> DeviceApi::registerPushToken(QString token, std::optional<QString> pushKey) {
  QJsonObject payload{{QStringLiteral("token"), token}};
  // Left out when absent, which keeps "no key" distinct from an empty key.
  if (pushKey) payload.insert(QStringLiteral("push_key"), *pushKey);
  co_await api_.call("PUT", QStringLiteral("/v1/devices/push-token"), payload);
}

QCoro::Task<void> DeviceApi::clearPushToken() {
  ApiRequest request;
  request.method = "DELETE";
  request.path = QStringLiteral("/v1/devices/push-token");
  co_await sendWithin(std::move(request), kPushTokenLimit);
}

QCoro::Task<void> DeviceApi::putVoipPushToken(QString token) {
  const QJsonObject payload{{QStringLiteral("token"), token}};
  co_await api_.call("PUT", QStringLiteral("/v1/devices/voip-push-token"), payload);
}

QCoro::Task<void> DeviceApi::deleteVoipPushToken() {
  ApiRequest request;
  request.method = "DELETE";
  request.path = QStringLiteral("/v1/devices/voip-push-token");
  co_await sendWithin(std::move(request), kPushTokenLimit);
}

// --- KeyApi -------------------------------------------------------------------------------------

QCoro::Task<crypto::KeyBundle> KeyApi::fetchBundle(QString userId, qint64 deviceId) {
  co_await requireAccessToken(tokens_);
  const QString path = QStringLiteral("/v1/keys/bundle/") + seg(userId) + QLatin1Char('/') + QString::number(deviceId);
  // Lets DeviceGone be thrown after the handler has ended, so it is not raised while the
  // ApiException is still being handled.
  bool gone = false;
  try {
    const ApiReply reply = co_await api_.call("GET", path);
    co_return keyBundleFromJson(replyObject(reply));
  } catch (const ApiException& e) {
    // An empty optional is unequal to 404 as well, so a failure that carries no status is rethrown
    // unchanged, like one with any other status.
    if (e.statusCode() != 404) throw;
    gone = true;
  }
  if (gone) throw DeviceGone(userId, deviceId);
  co_return crypto::KeyBundle{};
}

// The post-quantum list comes before the classic one and both have the same type, so swapped
// arguments would compile without complaint.
QCoro::Task<crypto::PrekeyCounts> KeyApi::uploadBundle(QList<crypto::Prekey> pqPrekeys, QList<crypto::Prekey> prekeys,
                                                       std::optional<crypto::WeeklyPair> weekly) {
  co_await requireAccessToken(tokens_);
  QJsonObject payload;
  // The weekly pair goes out whole or not at all; both halves are always replaced by the same
  // request.
  if (weekly) {
    payload.insert(QStringLiteral("weekly_prekey"), prekeyJson(weekly->classic));
    payload.insert(QStringLiteral("pq_weekly_prekey"), prekeyJson(weekly->postQuantum));
  }
  QJsonArray classic;
  for (const auto& p : prekeys) classic.append(prekeyJson(p));
  QJsonArray postQuantum;
  for (const auto& p : pqPrekeys) postQuantum.append(prekeyJson(p));
  // Both arrays are sent even when empty, so an upload of only the weekly pair still carries these
  // two fields.
  payload.insert(QStringLiteral("prekeys"), classic);
  payload.insert(QStringLiteral("pq_prekeys"), postQuantum);
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/keys/bundle"), payload);
  const QJsonObject o = replyObject(reply);
  // Filled with the classic count first and the post-quantum one second, the reverse of this
  // method's parameter order.
  co_return crypto::PrekeyCounts{static_cast<int>(number(o, QStringLiteral("prekeys_stored"))),
                                 static_cast<int>(number(o, QStringLiteral("pq_prekeys_stored")))};
}

QCoro::Task<crypto::PrekeyCounts> KeyApi::prekeyCounts() {
  co_await requireAccessToken(tokens_);
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/keys/count"));
  const QJsonObject o = replyObject(reply);
  // The same struct that uploadBundle returns, but read from other field names: "count" and
  // "pq_count" instead of the two "stored" fields.
  co_return crypto::PrekeyCounts{static_cast<int>(number(o, QStringLiteral("count"))),
                                 static_cast<int>(number(o, QStringLiteral("pq_count")))};
}

}  // namespace ravok::network
