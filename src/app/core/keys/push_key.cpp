/*
 * Keeps an X25519 key pair in the secure store as two Base64 entries, hands out the public half
 * and opens boxes sealed to it. publicHalf() creates the pair when either entry is absent; open()
 * only reads and never creates one.
 */
#include "core/keys/push_key.h"

#include "core/crypto/building_blocks.h"
#include "core/storage/keychain_secrets.h"

namespace ravok::crypto {

namespace keys = storage::secret_keys;

PushKey::PushKey(storage::SecureStore& secrets) : secrets_(secrets) {}

QCoro::Task<QString> PushKey::publicHalf() {
  auto wait = turns_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  const std::optional<QString> publicText = co_await secrets_.read(keys::pushKeyPublic);
  // The public half is handed out only if the private half is there too; otherwise a new pair
  // replaces whatever is left.
  if (publicText) {
    const std::optional<QString> privateText = co_await secrets_.read(keys::pushKeyPrivate);
    if (privateText) co_return *publicText;
  }
  SecretBytes privateKey = randomSecret(32);
  const QString publicBase64 = QString::fromLatin1(x25519PublicKey(privateKey).toBase64());
  // On first use the private half goes in first: if the second write fails, no public half is
  // found and the next call makes a new pair.
  co_await secrets_.write(keys::pushKeyPrivate, secretToBase64(privateKey));
  co_await secrets_.write(keys::pushKeyPublic, publicBase64);
  co_return publicBase64;
}

QCoro::Task<std::optional<QByteArray>> PushKey::open(QByteArray sealed) {
  const std::optional<QString> privateText = co_await secrets_.read(keys::pushKeyPrivate);
  const std::optional<QString> publicText = co_await secrets_.read(keys::pushKeyPublic);
  if (!privateText || !publicText) co_return std::nullopt;
  std::optional<SecretBytes> privateKey;
  try {
    privateKey = secretFromBase64(*privateText);
  } catch (const FormatError&) {
  }
  const auto publicKey =
      QByteArray::fromBase64Encoding(publicText->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Both halves must decode to exactly 32 bytes before they reach the box; a damaged entry gives
  // an empty result, not an exception.
  if (!privateKey || !publicKey || privateKey->size() != 32 || (*publicKey).size() != 32) co_return std::nullopt;
  co_return sealedBoxOpen(sealed, *publicKey, *privateKey);
}

}  // namespace ravok::crypto
