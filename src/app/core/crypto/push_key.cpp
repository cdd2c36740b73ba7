/*
 * Keeps an X25519 key pair as base64 text in the secure store and opens sealed boxes with it.
 * publicHalf creates the pair when either half is missing and otherwise returns the stored public
 * text. open never creates keys and returns nothing when a half is absent or malformed.
 */
#include "core/crypto/push_key.h"

#include "core/crypto/building_blocks.h"
#include "core/storage/keychain_secrets.h"

namespace ravok::crypto {

namespace keys = storage::secret_keys;

PushKey::PushKey(storage::SecureStore& secrets) : secrets_(secrets) {}

QCoro::Task<QString> PushKey::publicHalf() {
  // Calls take turns, so two concurrent first calls cannot each generate a pair and overwrite one
  // another's halves.
  auto wait = inTurn_.wait();
  const InTurn::Turn turn = co_await std::move(wait);
  const std::optional<QString> publicText = co_await secrets_.read(keys::pushKeyPublic);
  if (publicText) {
    const std::optional<QString> privateText = co_await secrets_.read(keys::pushKeyPrivate);
    if (privateText) co_return *publicText;
  }
  SecretBytes privateKey = randomSecret(32);
  const QString publicBase64 = QString::fromLatin1(x25519PublicKey(privateKey).toBase64());
  QByteArray raw = privateKey.exposeCopy();
  QByteArray privateBase64 = raw.toBase64();
  wipeBytes(raw);
  // The private half is written first: on an empty store, a stop between the two writes leaves no
  // public half, and the next call makes a new pair.
  co_await secrets_.write(keys::pushKeyPrivate, QString::fromLatin1(privateBase64));
  wipeBytes(privateBase64);
  co_await secrets_.write(keys::pushKeyPublic, publicBase64);
  co_return publicBase64;
}

QCoro::Task<std::optional<QByteArray>> PushKey::open(QByteArray sealed) {
  const std::optional<QString> privateText = co_await secrets_.read(keys::pushKeyPrivate);
  const std::optional<QString> publicText = co_await secrets_.read(keys::pushKeyPublic);
  if (!privateText || !publicText) co_return std::nullopt;
  auto privateKey = QByteArray::fromBase64Encoding(privateText->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto publicKey = QByteArray::fromBase64Encoding(publicText->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!privateKey || !publicKey || (*privateKey).size() != 32 || (*publicKey).size() != 32) {
    // The private bytes may have decoded well even though the public half did not, so they are
    // wiped on this path too.
    if (privateKey) wipeBytes(*privateKey);
    co_return std::nullopt;
  }
  const SecretBytes secret = SecretBytes::takeFrom(*privateKey);
  co_return sealedBoxOpen(sealed, *publicKey, secret);
}

}  // namespace ravok::crypto
