#pragma once
// A bot's secret key: made on the device, shown to the user once as one line of text to paste into
// the bot program; the service only ever sees a verifier derived from it.

#include <QByteArray>
#include <QString>

#include "core/crypto/secret_bytes.h"

namespace ravok::crypto {

class BotSecretKey {
 public:
  // The version-1 format of bot-secret texts and the salt of the verifier. The service and the
  // bot programs use the same values.
  static constexpr char formatTag[] = "ravok-bot-v1";
  static constexpr char verifierSalt[] = "ravok-bot-salt-1";  // 16 ASCII bytes
  static constexpr char verifierInfo[] = "ravok:bot:proof:v1";

  static BotSecretKey generate();
  explicit BotSecretKey(SecretBytes secret);

  // "<format tag>:<bot user id, trimmed, lower case>:<secret, URL-safe Base64 without padding>"
  QString textFor(const QString& botUserId) const;
  // HKDF-SHA-256(info, secret, salt), 32 bytes: what a bot program shows the service to prove it
  // holds the key (the service keeps only its digest, the verifier).
  SecretBytes proof() const;
  // SHA-256 of the proof, 32 bytes.
  QByteArray verifier() const;
  QString verifierBase64() const;

  const SecretBytes& secret() const { return secret_; }

 private:
  SecretBytes secret_;
};

}  // namespace ravok::crypto
