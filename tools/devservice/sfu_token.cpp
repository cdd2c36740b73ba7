/*
 * Signs and checks HS256 tokens built from three base64url parts joined by dots: header, claims,
 * and an HMAC over the first two. Both directions share one HMAC helper and one base64 variant, so
 * a change to either affects tokens already handed out. Checking runs from form to algorithm to
 * signature to claims, and the first step that fails supplies the returned reason. No state is
 * kept between calls; the caller passes the time in milliseconds, while the claims hold seconds.
 */
#include "sfu_token.h"

#include <sodium.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace ravok::devservice {
namespace {

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The init/update/final calls take a secret of any length, unlike libsodium's one-shot function
// with its fixed key size. The final call fills the whole uninitialized buffer.
QByteArray hmac(const QByteArray& secret, const QByteArray& data) {
  QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.constData()),
                              size_t(secret.size()));
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.constData()),
                                static_cast<unsigned long long>(data.size()));
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
  return mac;
}

std::optional<QJsonObject> jsonPart(const QByteArray& part) {
  // Without the abort flag Qt skips invalid characters, so differing texts could decode to the
  // same bytes.
  const auto decoded = QByteArray::fromBase64Encoding(part, kBase64 | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

}  // namespace

QString signSfuToken(const QByteArray& secret, const SfuGrant& grant, qint64 nowMs) {
  const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
  // Division drops the milliseconds: nowMs 1000900 gives nbf 995, and expiresAtMs 1600900 gives
  // exp 1600. The five seconds let a checker whose clock runs slightly behind accept a new token.
  const QJsonObject claims{
      {"iss", "ravok-loopback"},
      {"sub", grant.identity},
      {"nbf", nowMs / 1000 - 5},
      {"exp", grant.expiresAtMs / 1000},
      {"video", QJsonObject{{"room", grant.room}, {"roomJoin", true}, {"canPublish", true}, {"canSubscribe", true}}}};
  const QByteArray signedPart = QJsonDocument(header).toJson(QJsonDocument::Compact).toBase64(kBase64) + '.' +
                                QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64);
  return QString::fromLatin1(signedPart + '.' + hmac(secret, signedPart).toBase64(kBase64));
}

std::variant<QString, SfuGrant> verifySfuToken(const QByteArray& secret, const QString& token, qint64 nowMs) {
  const QByteArray text = token.toLatin1();
  const QList<QByteArray> parts = text.split('.');
  if (parts.size() != 3) return QStringLiteral("malformed token");
  const auto header = jsonPart(parts[0]);
  if (!header || header->value(QStringLiteral("alg")).toString() != QLatin1String("HS256")) {
    return QStringLiteral("unsupported token");
  }
  const auto signature = QByteArray::fromBase64Encoding(parts[2], kBase64 | QByteArray::AbortOnBase64DecodingErrors);
  // Computed over the text as received, since serializing the JSON again could give other bytes.
  const QByteArray expected = hmac(secret, parts[0] + '.' + parts[1]);
  // The sizes must match first, because sodium_memcmp reads the same count from both buffers.
  if (!signature || (*signature).size() != expected.size() ||
      sodium_memcmp((*signature).constData(), expected.constData(), size_t(expected.size())) != 0) {
    return QStringLiteral("bad signature");
  }
  const auto claims = jsonPart(parts[1]);
  if (!claims) return QStringLiteral("malformed token");
  const qint64 now = nowMs / 1000;
  // An exp is required and exclusive: 1600 is already refused when now is 1600. A missing nbf,
  // below, passes.
  if (!claims->value(QStringLiteral("exp")).isDouble() ||
      qint64(claims->value(QStringLiteral("exp")).toDouble()) <= now) {
    return QStringLiteral("expired");
  }
  if (claims->value(QStringLiteral("nbf")).isDouble() &&
      qint64(claims->value(QStringLiteral("nbf")).toDouble()) > now) {
    return QStringLiteral("not yet valid");
  }
  const QJsonObject video = claims->value(QStringLiteral("video")).toObject();
  SfuGrant grant{claims->value(QStringLiteral("sub")).toString(), video.value(QStringLiteral("room")).toString(),
                 qint64(claims->value(QStringLiteral("exp")).toDouble()) * 1000};
  if (grant.identity.isEmpty()) return QStringLiteral("no identity");
  if (grant.room.isEmpty() || !video.value(QStringLiteral("roomJoin")).toBool()) return QStringLiteral("no room");
  return grant;
}

QString sfuTokenOf(const QUrlQuery& query, const QByteArray& authorization) {
  const QByteArray header = authorization.trimmed();
  // The scheme matches in any letter case. Another scheme, or "Bearer" with nothing after it,
  // falls through to the query item.
  if (header.size() > 7 && header.left(7).toLower() == "bearer ") return QString::fromLatin1(header.mid(7).trimmed());
  return query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
}

}  // namespace ravok::devservice
