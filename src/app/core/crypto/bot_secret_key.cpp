/*
 * Derives everything from one secret: the text line encodes it, proof() runs it through HKDF, and
 * the verifiers hash that proof.
 */
#include "core/crypto/bot_secret_key.h"

#include "core/crypto/building_blocks.h"

namespace ravok::crypto {

// sizeof also counts the terminating zero, hence the subtraction.
static_assert(sizeof(BotSecretKey::verifierSalt) - 1 == 16, "the verifier salt is 16 bytes");

BotSecretKey BotSecretKey::generate() { return BotSecretKey(randomSecret(32)); }

BotSecretKey::BotSecretKey(SecretBytes secret) : secret_(std::move(secret)) {}

QString BotSecretKey::textFor(const QString& botUserId) const {
  QByteArray raw = secret_.exposeCopy();
  QByteArray encoded = raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  // Both intermediate copies are wiped once used; the returned text still carries the secret, so
  // the caller must guard it.
  wipeBytes(raw);
  QString text =
      QString::fromLatin1(formatTag) + ':' + botUserId.trimmed().toLower() + ':' + QString::fromLatin1(encoded);
  wipeBytes(encoded);
  return text;
}

SecretBytes BotSecretKey::proof() const {
  const QByteArray info(verifierInfo);
  const QByteArray salt(verifierSalt);
  return hkdfSha256(info, secret_, salt);
}

QByteArray BotSecretKey::verifier() const { return sha256(proof()); }

QString BotSecretKey::verifierBase64() const { return QString::fromLatin1(verifier().toBase64()); }

}  // namespace ravok::crypto
