/*
 * Checks the public keys a peer publishes and builds the exact bytes their signatures cover.
 * checkBundle first demands the required prekeys, then passes the identity to checkIdentity and
 * each present prekey to checkPrekey, and adds the failing part's name to the refusal. The
 * identity goes first because its signing key then verifies the prekeys. Identities that pass are
 * remembered in a process-wide set behind a mutex, so a repeated one skips the costly checks.
 */
#include "core/crypto/key_bundle.h"

#include <QSet>
#include <functional>
#include <mutex>

#include "core/crypto/building_blocks.h"

namespace ravok::crypto {

namespace {

// Runs `check`, turning any strict refusal into `reason`.
void refuseAs(const QString& reason, const std::function<void()>& check) {
  // Only strict refusals are renamed; an ArgumentError or StateError passes through, so a
  // programming or library failure is not reported as a bad peer value.
  try {
    check();
  } catch (const StrictCheckRefused&) {
    throw StrictCheckRefused(reason);
  }
}

QByteArray ascii(const char* label) { return QByteArray(label); }

// Identities that passed every check, kept whole (keys and signature): the checks are a pure
// function of those bytes, and a peer's first messages carry the same identity until it hears back,
// so a backlog from one sender repeated the point decoding and the signature check per message.
// Read and written from the database worker and the main thread.
class PassedIdentities {
 public:
  static constexpr qsizetype kLimit = 256;

  bool contains(const QByteArray& whole) {
    const std::lock_guard lock(mutex_);
    return passed_.contains(whole);
  }
  void add(const QByteArray& whole) {
    const std::lock_guard lock(mutex_);
    // At the limit the whole set is dropped: the 257th identity leaves a set of one. A forgotten
    // identity merely goes through its checks again.
    if (passed_.size() >= kLimit) passed_.clear();
    passed_.insert(whole);
  }

 private:
  std::mutex mutex_;
  QSet<QByteArray> passed_;
};

PassedIdentities& passedIdentities() {
  static PassedIdentities passed;
  return passed;
}

}  // namespace

KeyKind slotKind(PrekeySlot slot) {
  return slot == PrekeySlot::weeklyPrekey || slot == PrekeySlot::oneTimePrekey ? KeyKind::x25519 : KeyKind::mlkem768;
}

QString memberName(PrekeySlot slot) {
  switch (slot) {
    case PrekeySlot::weeklyPrekey:
      return QStringLiteral("weeklyPrekey");
    case PrekeySlot::pqWeeklyPrekey:
      return QStringLiteral("pqWeeklyPrekey");
    case PrekeySlot::oneTimePrekey:
      return QStringLiteral("oneTimePrekey");
    case PrekeySlot::pqOneTimePrekey:
      return QStringLiteral("pqOneTimePrekey");
  }
  return {};
}

QString toString(PrekeySlot slot) { return "PrekeySlot." + memberName(slot); }

QByteArray identitySigned(ByteView encodedSigningKey, ByteView encodedAgreementKey) {
  return ascii("ravok:identity:v1") + encodedSigningKey.toByteArray() + encodedAgreementKey.toByteArray();
}

// The label and, for ML-KEM-768, the slot byte (1 weekly, 0 one-time) keep a signature made for
// one slot from passing in another. A weekly prekey signs 22 label bytes + 4 of id + 33 of key =
// 59 bytes. Changing any part invalidates existing signatures.
std::optional<QByteArray> prekeySigned(PrekeySlot slot, quint32 id, ByteView encodedKey) {
  switch (slot) {
    case PrekeySlot::weeklyPrekey:
      return ascii("ravok:weekly-prekey:v1") + uint32Bytes(id) + encodedKey.toByteArray();
    case PrekeySlot::pqWeeklyPrekey:
      return ascii("ravok:pq-prekey:v1") + QByteArray(1, '\x01') + uint32Bytes(id) + encodedKey.toByteArray();
    case PrekeySlot::pqOneTimePrekey:
      return ascii("ravok:pq-prekey:v1") + QByteArray(1, '\x00') + uint32Bytes(id) + encodedKey.toByteArray();
    case PrekeySlot::oneTimePrekey:
      return std::nullopt;
  }
  return std::nullopt;
}

// The order of the checks decides which reason is reported. Two threads may both miss the set and
// check the same identity; both then insert equal bytes, which changes nothing.
void checkIdentity(const IdentityKey& identity) {
  // Each part after its length: parts of other lengths never join into a passed identity's bytes.
  QByteArray whole;
  for (const QByteArray* part : {&identity.signingKey, &identity.agreementKey, &identity.signature}) {
    whole += uint32Bytes(quint32(part->size())) + *part;
  }
  if (passedIdentities().contains(whole)) return;
  QByteArray signingKey;
  refuseAs("signing-key-encoding", [&] { signingKey = decodeKey(KeyKind::ed25519, identity.signingKey); });
  refuseAs("signing-key-weak", [&] { ed25519CheckPublicKey(signingKey); });
  QByteArray agreementKey;
  refuseAs("agreement-key-encoding", [&] { agreementKey = decodeKey(KeyKind::x25519, identity.agreementKey); });
  refuseAs("agreement-key-weak", [&] { x25519CheckPublicKey(agreementKey); });
  refuseAs("signature", [&] {
    ed25519Verify(signingKey, identitySigned(identity.signingKey, identity.agreementKey), identity.signature);
  });
  // Reached only when no check has thrown, so a refused identity is never remembered.
  passedIdentities().add(whole);
}

void checkPrekey(ByteView encodedIdentitySigningKey, PrekeySlot slot, const Prekey& prekey) {
  const KeyKind kind = slotKind(slot);
  QByteArray raw;
  refuseAs("encoding", [&] { raw = decodeKey(kind, prekey.publicKey); });
  refuseAs("weak-key", [&] {
    if (kind == KeyKind::x25519) {
      x25519CheckPublicKey(raw);
    } else {
      mlkem768CheckEncapsulationKey(raw);
    }
  });
  const std::optional<QByteArray> signedBytes = prekeySigned(slot, prekey.id, prekey.publicKey);
  // The classic one-time prekey has no signed form, so its checks end with the encoding and the
  // key itself.
  if (!signedBytes) return;
  // A missing signature gets the same reason as a wrong one.
  if (!prekey.signature) throw StrictCheckRefused("signature");
  refuseAs("signature", [&] {
    const QByteArray signingKey = decodeKey(KeyKind::ed25519, encodedIdentitySigningKey);
    ed25519Verify(signingKey, *signedBytes, *prekey.signature);
  });
}

void checkBundle(const KeyBundle& bundle) {
  // With both ML-KEM-768 prekeys absent the reason is "missing-pq-prekey"; with just the weekly
  // one absent it is "missing-weekly-prekey", since a one-time prekey does not stand in for it.
  if (!bundle.pqWeeklyPrekey && !bundle.pqOneTimePrekey) throw BundleRefused("bundle", "missing-pq-prekey");
  if (!bundle.weeklyPrekey || !bundle.pqWeeklyPrekey) throw BundleRefused("bundle", "missing-weekly-prekey");
  try {
    checkIdentity(bundle.identity);
  } catch (const StrictCheckRefused& refused) {
    throw BundleRefused("identity", refused.reason());
  }
  const std::pair<PrekeySlot, const std::optional<Prekey>*> bundleSlots[] = {
      {PrekeySlot::weeklyPrekey, &bundle.weeklyPrekey},
      {PrekeySlot::pqWeeklyPrekey, &bundle.pqWeeklyPrekey},
      {PrekeySlot::oneTimePrekey, &bundle.oneTimePrekey},
      {PrekeySlot::pqOneTimePrekey, &bundle.pqOneTimePrekey}};
  for (const auto& [slot, prekey] : bundleSlots) {
    // Only the one-time slots can be empty here, as both weekly prekeys were required above.
    if (!*prekey) continue;
    try {
      checkPrekey(bundle.identity.signingKey, slot, **prekey);
    } catch (const StrictCheckRefused& refused) {
      throw BundleRefused(memberName(slot), refused.reason());
    }
  }
}

}  // namespace ravok::crypto
