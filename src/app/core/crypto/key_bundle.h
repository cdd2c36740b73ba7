#pragma once
// The public identity of a device, its published prekeys, the bundle the service hands out for a
// peer device, the exact bytes each of them signs, and the checks a fetched bundle must pass before
// any key in it is used.

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/crypto/crypto_errors.h"
#include "core/crypto/encoded_keys.h"

namespace ravok::crypto {

struct IdentityKey {
  QByteArray signingKey;    // encoded Ed25519, 33 bytes
  QByteArray agreementKey;  // encoded X25519, 33 bytes
  QByteArray signature;     // 64 bytes over identitySigned(signingKey, agreementKey)
  bool operator==(const IdentityKey&) const = default;
};

struct Prekey {
  quint32 id = 0;        // 1 .. 2^32 − 1, unique per kind on the publishing device
  QByteArray publicKey;  // encoded
  std::optional<QByteArray> signature;
  bool operator==(const Prekey&) const = default;
};

enum class PrekeySlot { weeklyPrekey, pqWeeklyPrekey, oneTimePrekey, pqOneTimePrekey };

KeyKind slotKind(PrekeySlot slot);
QString memberName(PrekeySlot slot);
// "PrekeySlot.<member>"
QString toString(PrekeySlot slot);

struct KeyBundle {
  IdentityKey identity;
  std::optional<Prekey> weeklyPrekey;
  std::optional<Prekey> pqWeeklyPrekey;
  std::optional<Prekey> oneTimePrekey;
  std::optional<Prekey> pqOneTimePrekey;
};

// A refused bundle: the part ("bundle", "identity" or a slot's member name) and the reason word.
class BundleRefused : public std::exception {
 public:
  BundleRefused(QString part, QString reason)
      : part_(std::move(part)),
        reason_(std::move(reason)),
        text_(("BundleRefused(" + part_ + ", " + reason_ + ")").toStdString()) {}
  const QString& part() const { return part_; }
  const QString& reason() const { return reason_; }
  QString toString() const { return QString::fromStdString(text_); }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  QString part_, reason_;
  std::string text_;
};

// This device has no identity in its secure store.
class NoIdentityKey : public std::exception {
 public:
  QString toString() const { return QStringLiteral("NoIdentityKey"); }
  const char* what() const noexcept override { return "NoIdentityKey"; }
};

QByteArray identitySigned(ByteView encodedSigningKey, ByteView encodedAgreementKey);
// Nothing for the one-time slot, whose keys carry no signature.
std::optional<QByteArray> prekeySigned(PrekeySlot slot, quint32 id, ByteView encodedKey);

void checkIdentity(const IdentityKey& identity);
void checkPrekey(ByteView encodedIdentitySigningKey, PrekeySlot slot, const Prekey& prekey);
// Raises BundleRefused at the first failing check.
void checkBundle(const KeyBundle& bundle);

}  // namespace ravok::crypto
