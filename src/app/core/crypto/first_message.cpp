/*
 * Runs both sides of the session agreement and packs its public half into bytes. sendHandshake
 * mixes its X25519 results and the KEM secret through hybridSecret and fills a FirstMessage, whose
 * prefix() lays out the fields that read() takes apart for the other side. receiveHandshake looks
 * up the prekeys named there and repeats the agreements from the opposite private keys. Both sides
 * must pass the same values in the same order to hybridSecret and sessionAssociatedData, or the
 * session does not match.
 */
#include "core/crypto/first_message.h"

#include <QtEndian>

#include "core/crypto/building_blocks.h"

namespace ravok::crypto {

namespace {

class SystemRandom final : public RandomSource {
 public:
  SecretBytes secret(std::size_t n) override { return randomSecret(n); }
};

quint32 readUint32(ByteView bytes, std::size_t offset) { return qFromBigEndian<quint32>(bytes.data() + offset); }

QByteArray publicAgreementKey(ByteView privateKey) { return encodeKey(KeyKind::x25519, x25519PublicKey(privateKey)); }

}  // namespace

RandomSource& RandomSource::system() {
  static SystemRandom random;
  return random;
}

// Signing key at offset 1, agreement key at 34, both 33 bytes encoded, then the 64-byte signature
// at 67. The caller checks the length first, as read() does.
IdentityKey readSenderIdentity(ByteView bytes) {
  IdentityKey identity{bytes.mid(1, 33).toByteArray(), bytes.mid(34, 33).toByteArray(),
                       bytes.mid(67, 64).toByteArray()};
  try {
    checkIdentity(identity);
  } catch (const StrictCheckRefused& refused) {
    // "signature" alone is renamed; other reasons, such as "signing-key-weak", pass through
    // unchanged.
    if (refused.reason() == QLatin1String("signature")) throw StrictCheckRefused("identity-signature");
    throw;
  }
  return identity;
}

FirstMessage FirstMessage::read(ByteView bytes) {
  if (bytes.size() < minimumLength) throw StrictCheckRefused("length");
  const std::uint8_t oneTimeFlag = bytes[168];
  const quint32 oneTimeId = readUint32(bytes, 169);
  // An absent one-time prekey must carry id 0, as prefix() writes it. If flag 0 with id 7 were
  // accepted, two different byte strings would parse to the same message.
  if (oneTimeFlag > 1 || (oneTimeFlag == 0 && oneTimeId != 0) || bytes[173] > 1) {
    throw StrictCheckRefused("prekey-fields");
  }
  FirstMessage message;
  message.identity = readSenderIdentity(bytes);
  message.ephemeralKey = bytes.mid(131, 33).toByteArray();
  message.weeklyPrekeyId = readUint32(bytes, 164);
  if (oneTimeFlag == 1) message.oneTimePrekeyId = oneTimeId;
  // This flag runs opposite to the one at byte 168: here 0 means one-time and 1 means weekly,
  // while there 1 means that a one-time prekey was used.
  message.pqOneTime = bytes[173] == 0;
  message.pqPrekeyId = readUint32(bytes, 174);
  message.kemCiphertext = bytes.mid(178, sizes::mlkem768Ciphertext).toByteArray();
  return message;
}

// Must stay in step with the offsets in read(): 1 type byte, 130 of identity, 33 of ephemeral key,
// 4 + 1 + 4 for the classic prekeys, 1 + 4 for the ML-KEM-768 prekey and 1088 of ciphertext make
// 1266.
QByteArray FirstMessage::prefix() const {
  requireLength(kemCiphertext, sizes::mlkem768Ciphertext, "kemCiphertext");
  QByteArray out;
  out.reserve(qsizetype(prefixLength));
  out.append(char(0x0A));
  out.append(identity.signingKey).append(identity.agreementKey).append(identity.signature);
  out.append(ephemeralKey);
  out.append(uint32Bytes(weeklyPrekeyId));
  out.append(char(oneTimePrekeyId ? 1 : 0));
  out.append(uint32Bytes(oneTimePrekeyId.value_or(0)));
  out.append(char(pqOneTime ? 0 : 1));
  out.append(uint32Bytes(pqPrekeyId));
  out.append(kemCiphertext);
  if (std::size_t(out.size()) != prefixLength) throw ArgumentError("firstMessage", "the keys have the wrong length");
  return out;
}

// Three 32-byte agreements and a 32-byte KEM secret give an input of 32 + 96 + 32 = 160 bytes,
// four agreements 192. No separators are written, so the order of the parts decides the result.
SecretBytes hybridSecret(ByteView label, std::initializer_list<ByteView> agreements, ByteView kemSecret) {
  std::size_t length = 32 + kemSecret.size();
  for (ByteView agreement : agreements) length += agreement.size();
  // Sized in full beforehand, so appending never has to grow the buffer and leave secret bytes
  // behind in an old one.
  SecretBytes input(length);
  std::size_t at = 0;
  for (; at < 32; ++at) input[at] = 0xFF;
  auto append = [&](ByteView part) {
    std::copy(part.data(), part.data() + part.size(), input.data() + at);
    at += part.size();
  };
  for (ByteView agreement : agreements) append(agreement);
  append(kemSecret);
  const QByteArray zeroSalt(32, '\0');
  SecretBytes secret = hkdfSha256(input, label, 32, zeroSalt);
  input.wipe();
  return secret;
}

// The initiator comes first on both sides, so the responder passes its own identity second. The
// total is 4 × 33 for the keys, 32 for the hash and 2 × (16 + 4) for the user and device pairs:
// 204.
QByteArray sessionAssociatedData(const IdentityKey& initiator, const QString& initiatorUserId, qint64 initiatorDeviceId,
                                 const IdentityKey& responder, const QString& responderUserId, qint64 responderDeviceId,
                                 ByteView encodedPqPrekey) {
  QByteArray out;
  out.reserve(204);
  out.append(initiator.signingKey).append(initiator.agreementKey);
  out.append(responder.signingKey).append(responder.agreementKey);
  out.append(sha256(encodedPqPrekey));
  out.append(uuidBytes(initiatorUserId)).append(uint32Bytes(quint32(initiatorDeviceId)));
  out.append(uuidBytes(responderUserId)).append(uint32Bytes(quint32(responderDeviceId)));
  if (out.size() != 204) throw ArgumentError("identity", "the identity keys have the wrong length");
  return out;
}

InitiatorAgreement sendHandshake(const OwnDevice& self, const QString& peerUserId, qint64 peerDeviceId,
                                 const KeyBundle& bundle, RandomSource& random) {
  if (!bundle.weeklyPrekey || (!bundle.pqOneTimePrekey && !bundle.pqWeeklyPrekey)) {
    throw ArgumentError("bundle", "the bundle has not passed its check");
  }
  const Prekey& weekly = *bundle.weeklyPrekey;
  const bool pqOneTime = bundle.pqOneTimePrekey.has_value();
  // A one-time ML-KEM-768 prekey wins over the weekly one. The message records the choice, because
  // the responder looks up the id in a different place for each.
  const Prekey& pq = pqOneTime ? *bundle.pqOneTimePrekey : *bundle.pqWeeklyPrekey;
  const QByteArray weeklyRaw = decodeKey(KeyKind::x25519, weekly.publicKey);
  const QByteArray identityRaw = decodeKey(KeyKind::x25519, bundle.identity.agreementKey);
  const QByteArray pqRaw = decodeKey(KeyKind::mlkem768, pq.publicKey);

  SecretBytes ephemeral = random.secret(sizes::x25519Key);
  SecretBytes kemSeed = random.secret(sizes::mlkem768Randomness);
  Encapsulation encapsulation = mlkem768Encapsulate(pqRaw, kemSeed);
  kemSeed.wipe();
  SecretBytes dh1 = x25519(self.identity.agreementKey, weeklyRaw);
  SecretBytes dh2 = x25519(ephemeral, identityRaw);
  SecretBytes dh3 = x25519(ephemeral, weeklyRaw);
  SecretBytes dh4;
  if (bundle.oneTimePrekey) dh4 = x25519(ephemeral, decodeKey(KeyKind::x25519, bundle.oneTimePrekey->publicKey));

  InitiatorAgreement agreement;
  agreement.sharedSecret =
      bundle.oneTimePrekey ? hybridSecret(labels::sessionAgreement, {dh1, dh2, dh3, dh4}, encapsulation.sharedSecret)
                           : hybridSecret(labels::sessionAgreement, {dh1, dh2, dh3}, encapsulation.sharedSecret);
  FirstMessage& message = agreement.firstMessage;
  message.identity = self.identity.publicIdentity;
  message.ephemeralKey = publicAgreementKey(ephemeral);
  message.weeklyPrekeyId = weekly.id;
  if (bundle.oneTimePrekey) message.oneTimePrekeyId = bundle.oneTimePrekey->id;
  message.pqOneTime = pqOneTime;
  message.pqPrekeyId = pq.id;
  message.kemCiphertext = encapsulation.ciphertext;
  // Secret intermediates go at once; the destructors would wipe them too, later.
  for (SecretBytes* secret : {&ephemeral, &dh1, &dh2, &dh3, &dh4, &encapsulation.sharedSecret}) secret->wipe();

  // The ML-KEM-768 key goes in encoded, type byte included; the responder passes its stored
  // publicKey, which must hold the same bytes.
  agreement.associatedData = sessionAssociatedData(self.identity.publicIdentity, self.userId, self.deviceId,
                                                   bundle.identity, peerUserId, peerDeviceId, pq.publicKey);
  agreement.peerWeeklyPrekey = weekly.publicKey;
  return agreement;
}

// All lookups come before the first agreement, so a message that names a missing prekey is refused
// before any secret is computed.
ResponderAgreement receiveHandshake(PrekeyLookup& prekeys, const OwnDevice& self, const QString& senderUserId,
                                    qint64 senderDeviceId, const FirstMessage& message) {
  std::optional<StoredPrekey> weekly = prekeys.weekly(PrekeyKind::classic, message.weeklyPrekeyId);
  if (!weekly) throw StrictCheckRefused("weekly-prekey-unknown");
  std::optional<StoredPrekey> oneTime;
  if (message.oneTimePrekeyId) {
    oneTime = prekeys.oneTime(PrekeyKind::classic, *message.oneTimePrekeyId);
    if (!oneTime) throw StrictCheckRefused("one-time-prekey-gone");
  }
  std::optional<StoredPrekey> pq = message.pqOneTime ? prekeys.oneTime(PrekeyKind::postQuantum, message.pqPrekeyId)
                                                     : prekeys.weekly(PrekeyKind::postQuantum, message.pqPrekeyId);
  if (!pq) throw StrictCheckRefused("pq-prekey-gone");

  const QByteArray initiatorRaw = decodeKey(KeyKind::x25519, message.identity.agreementKey);
  // read() copies the ephemeral key without decoding it, so a wrong type byte is first noticed
  // here.
  const QByteArray ephemeralRaw =
      refusingAs("ephemeral-key-encoding", [&] { return decodeKey(KeyKind::x25519, message.ephemeralKey); });
  SecretBytes dh1, dh2, dh3, dh4;
  refusingAs("ephemeral-key-weak", [&] {
    // Mirrors sendHandshake: there dh1 joins the initiator's identity private key with the weekly
    // public key, here the weekly private key with the identity public key, and X25519 gives the
    // same value.
    dh1 = x25519(weekly->privateKey, initiatorRaw);
    dh2 = x25519(self.identity.agreementKey, ephemeralRaw);
    dh3 = x25519(weekly->privateKey, ephemeralRaw);
    if (oneTime) dh4 = x25519(oneTime->privateKey, ephemeralRaw);
  });
  // An altered ciphertext raises nothing here; it leads to a shared secret that differs from the
  // initiator's.
  SecretBytes kemSecret = mlkem768Decapsulate(pq->privateKey, message.kemCiphertext);

  ResponderAgreement agreement;
  agreement.sharedSecret = oneTime ? hybridSecret(labels::sessionAgreement, {dh1, dh2, dh3, dh4}, kemSecret)
                                   : hybridSecret(labels::sessionAgreement, {dh1, dh2, dh3}, kemSecret);
  for (SecretBytes* secret : {&dh1, &dh2, &dh3, &dh4, &kemSecret}) secret->wipe();
  agreement.associatedData =
      sessionAssociatedData(message.identity, senderUserId, senderDeviceId, self.identity.publicIdentity, self.userId,
                            self.deviceId, pq->publicKey);
  // Moved out last, because dh1 and dh3 still need it above.
  agreement.weeklyPrekeyPrivateKey = std::move(weekly->privateKey);
  return agreement;
}

}  // namespace ravok::crypto
