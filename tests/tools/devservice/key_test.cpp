// Publishing and fetching keys.

#include "service_fixture.h"

namespace ravok::devservice::test {
namespace {

// Sign-up leaves the device with a weekly pair but no one-time keys, so the upload here sets the
// whole stock: two ordinary prekeys and one pq. Every bundle fetch then uses up one of each kind,
// so the order of the fetches matters: ids 1 and 1, then 2 and none, then neither.
TEST_F(ServiceTest, HandsOutEachOneTimePrekeyOnce) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  const Reply uploaded = call("POST", "/v1/keys/bundle",
                              {{"prekeys", prekeys(1, 2, false)}, {"pq_prekeys", prekeys(1, 1, true)}}, a.access);
  ASSERT_EQ(uploaded.status, 200) << uploaded.code().toStdString();
  EXPECT_EQ(uploaded.body.value("prekeys_stored").toInt(), 2);
  EXPECT_EQ(uploaded.body.value("pq_prekeys_stored").toInt(), 1);
  const Reply counts = call("GET", "/v1/keys/count", {}, a.access);
  EXPECT_EQ(counts.body.value("count").toInt(), 2);
  EXPECT_EQ(counts.body.value("pq_count").toInt(), 1);

  const QString path = QStringLiteral("/v1/keys/bundle/%1/%2").arg(a.userId).arg(a.deviceId);
  // Another account does the fetching; the counts are read with the owner's own token.
  const Reply first = call("GET", path, {}, b.access);
  ASSERT_EQ(first.status, 200);
  for (const char* member : {"identity_signing_key", "identity_agreement_key", "identity_signature"}) {
    EXPECT_TRUE(first.body.value(member).isString()) << member;
  }
  EXPECT_EQ(first.body.value("weekly_prekey").toObject().value("id").toInt(), 1);
  EXPECT_TRUE(first.body.value("weekly_prekey").toObject().contains("signature"));
  EXPECT_EQ(first.body.value("pq_weekly_prekey").toObject().value("id").toInt(), 1);
  EXPECT_EQ(first.body.value("prekey").toObject().value("id").toInt(), 1);
  // Ordinary one-time prekeys are stored and served unsigned, while the weekly prekey carries its
  // signature.
  EXPECT_FALSE(first.body.value("prekey").toObject().contains("signature"));
  EXPECT_EQ(first.body.value("pq_prekey").toObject().value("id").toInt(), 1);

  // The single pq prekey went out with the first fetch, so its member is left out of the reply
  // while the ordinary id 2 is still there.
  const Reply second = call("GET", path, {}, b.access);
  EXPECT_EQ(second.body.value("prekey").toObject().value("id").toInt(), 2);
  EXPECT_FALSE(second.body.contains("pq_prekey"));
  // An empty stock is no error: the fetch still answers 200, with the reusable weekly prekey
  // alone.
  const Reply third = call("GET", path, {}, b.access);
  ASSERT_EQ(third.status, 200);
  EXPECT_FALSE(third.body.contains("prekey"));
  EXPECT_TRUE(third.body.contains("weekly_prekey"));
  // The weekly prekey is still held but not counted.
  EXPECT_EQ(call("GET", "/v1/keys/count", {}, a.access).body.value("count").toInt(), 0);

  // An existing device id under the wrong user is not found, just like an unknown device.
  EXPECT_EQ(call("GET", QStringLiteral("/v1/keys/bundle/%1/%2").arg(b.userId).arg(a.deviceId), {}, b.access).status,
            404);
  EXPECT_EQ(call("GET", QStringLiteral("/v1/keys/bundle/%1/999").arg(a.userId), {}, b.access).status, 404);
  call("DELETE", QStringLiteral("/v1/devices/%1").arg(a.deviceId), {}, a.access);
  // This path answered 200 above even with no one-time keys left, so the 404 comes from removing
  // the device.
  EXPECT_EQ(call("GET", path, {}, b.access).status, 404);
}

// An upload is stored whole or not at all. One-time ids 1 to 3 are free here, yet the clash of the
// weekly id keeps them out and the count stays 0.
TEST_F(ServiceTest, ARepeatedWeeklyIdIsRefusedWithoutStoringTheRest) {
  const Account a = signUp("a@example.com", "aaa");  // published weekly pair 1 at verification
  const QJsonObject again{{"weekly_prekey", prekey(1, 0x01, 33, true)},
                          {"pq_weekly_prekey", prekey(1, 0x10, 1185, true)},
                          {"prekeys", prekeys(1, 3, false)},
                          {"pq_prekeys", QJsonArray{}}};
  const Reply inUse = call("POST", "/v1/keys/bundle", again, a.access);
  EXPECT_EQ(inUse.status, 409);
  EXPECT_EQ(inUse.code(), "PREKEY_ID_IN_USE");
  EXPECT_EQ(call("GET", "/v1/keys/count", {}, a.access).body.value("count").toInt(), 0);

  // Only the weekly ids change. The one-time ids 1 to 3 are sent again, and would clash if the
  // refused upload had left them behind.
  QJsonObject next = again;
  next.insert("weekly_prekey", prekey(2, 0x01, 33, true));
  next.insert("pq_weekly_prekey", prekey(2, 0x10, 1185, true));
  ASSERT_EQ(call("POST", "/v1/keys/bundle", next, a.access).status, 200);
  // One-time ids may not repeat either: this sends id 3 alone, taken by the upload just before.
  EXPECT_EQ(call("POST", "/v1/keys/bundle", {{"prekeys", prekeys(3, 1, false)}, {"pq_prekeys", QJsonArray{}}}, a.access)
                .code(),
            "PREKEY_ID_IN_USE");
  // The newer weekly prekey replaces id 1 in the bundle.
  const Reply bundle = call("GET", QStringLiteral("/v1/keys/bundle/%1/%2").arg(a.userId).arg(a.deviceId), {}, a.access);
  EXPECT_EQ(bundle.body.value("weekly_prekey").toObject().value("id").toInt(), 2);

  // Keys of the wrong kind or without their signature are refused.
  const QJsonObject wrongKind{{"prekeys", QJsonArray{prekey(10, 0x10, 1185, true)}}, {"pq_prekeys", QJsonArray{}}};
  EXPECT_EQ(call("POST", "/v1/keys/bundle", wrongKind, a.access).code(), "VALIDATION_FAILED");
  // Unlike ordinary one-time prekeys, pq ones need a signature. Id 10 is unused, so the refusal
  // can't be an id clash.
  const QJsonObject unsignedPq{{"prekeys", QJsonArray{}}, {"pq_prekeys", QJsonArray{prekey(10, 0x10, 1185, false)}}};
  EXPECT_EQ(call("POST", "/v1/keys/bundle", unsignedPq, a.access).code(), "VALIDATION_FAILED");
  // A weekly prekey must come with its pq partner, even under a fresh id such as 5.
  const QJsonObject halfPair{
      {"weekly_prekey", prekey(5, 0x01, 33, true)}, {"prekeys", QJsonArray{}}, {"pq_prekeys", QJsonArray{}}};
  EXPECT_EQ(call("POST", "/v1/keys/bundle", halfPair, a.access).code(), "VALIDATION_FAILED");
}

TEST_F(ServiceTest, ADevicePublishesOnlyItsOwnKeys) {
  const Account a = signUp("a@example.com", "aaa");
  const Account b = signUp("b@example.com", "bbb");
  // A body naming another device changes nothing: keys go to the device behind the token.
  const QJsonObject upload{{"device_id", a.deviceId},
                           {"user_id", a.userId},
                           {"prekeys", prekeys(1, 5, false)},
                           {"pq_prekeys", QJsonArray{}}};
  ASSERT_EQ(call("POST", "/v1/keys/bundle", upload, b.access).status, 200);
  // Both counts are needed: 0 shows that nothing reached the named device, 5 that the keys were
  // stored under the caller's.
  EXPECT_EQ(call("GET", "/v1/keys/count", {}, a.access).body.value("count").toInt(), 0);
  EXPECT_EQ(call("GET", "/v1/keys/count", {}, b.access).body.value("count").toInt(), 5);
}

}  // namespace
}  // namespace ravok::devservice::test
