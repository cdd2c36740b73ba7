/*
 * Opens a fixed-length seal from a bot device and returns the first 32 bytes of its plaintext. The
 * seal is split by offset, three X25519 results and one ML-KEM decapsulation give a shared secret,
 * and a key derived from that decrypts the box. Opening runs in one transaction, where the
 * ephemeral key is recorded only after the checks have passed.
 */
#include "core/keys/bot_seal.h"

#include <QtEndian>

#include "core/crypto/building_blocks.h"
#include "core/keys/device_key_manager.h"

namespace ravok::crypto {

BotSeal BotSeal::read(ByteView bytes) {
  // ByteView::mid checks no bounds, so this exact length test has to come before the fixed offsets
  // are used.
  if (bytes.size() != length) throw StrictCheckRefused("length");
  BotSeal seal;
  seal.identity = readSenderIdentity(bytes);
  // Fields lie end to end: 131 + 33 = 164, two 4-byte ids reach 172, and the 1088-byte ML-KEM-768
  // ciphertext ends at 1260, where the box starts.
  seal.ephemeralKey = bytes.mid(131, 33).toByteArray();
  seal.weeklyPrekeyId = qFromBigEndian<quint32>(bytes.data() + 164);
  seal.pqWeeklyPrekeyId = qFromBigEndian<quint32>(bytes.data() + 168);
  seal.kemCiphertext = bytes.mid(172, sizes::mlkem768Ciphertext).toByteArray();
  seal.sealedBox = bytes.mid(1260, 68).toByteArray();
  return seal;
}

BotSealAgreement receiveBotSeal(storage::Connection& db, const OwnDevice& self, const QString& botUserId,
                                qint64 botDeviceId, const BotSeal& seal) {
  std::optional<StoredPrekey> weekly = DeviceKeyManager::findWeeklyPrekey(db, PrekeyKind::classic, seal.weeklyPrekeyId);
  if (!weekly) throw StrictCheckRefused("weekly-prekey-unknown");
  std::optional<StoredPrekey> pqWeekly =
      DeviceKeyManager::findWeeklyPrekey(db, PrekeyKind::postQuantum, seal.pqWeeklyPrekeyId);
  if (!pqWeekly) throw StrictCheckRefused("pq-weekly-prekey-unknown");
  const QByteArray botRaw = decodeKey(KeyKind::x25519, seal.identity.agreementKey);
  const QByteArray ephemeralRaw =
      refusingAs("ephemeral-key-encoding", [&] { return decodeKey(KeyKind::x25519, seal.ephemeralKey); });
  SecretBytes dh1, dh2, dh3;
  refusingAs("ephemeral-key-weak", [&] {
    // dh1 brings in the bot's identity key, dh2 this device's identity key, and dh3 joins the
    // weekly prekey with the ephemeral key.
    dh1 = x25519(weekly->privateKey, botRaw);
    dh2 = x25519(self.identity.agreementKey, ephemeralRaw);
    dh3 = x25519(weekly->privateKey, ephemeralRaw);
  });
  SecretBytes kemSecret = mlkem768Decapsulate(pqWeekly->privateKey, seal.kemCiphertext);
  BotSealAgreement agreement;
  agreement.sharedSecret = hybridSecret(labels::botSealAgreement, {dh1, dh2, dh3}, kemSecret);
  for (SecretBytes* secret : {&dh1, &dh2, &dh3, &kemSecret}) secret->wipe();
  agreement.associatedData = sessionAssociatedData(seal.identity, botUserId, botDeviceId, self.identity.publicIdentity,
                                                   self.userId, self.deviceId, pqWeekly->publicKey);
  return agreement;
}

QByteArray botSealBinding(const QString& channelId, quint32 keyVersion) {
  return uuidBytes(channelId) + uint32Bytes(keyVersion);
}

QByteArray openBotSeal(storage::Connection& db, const OwnDevice& self, const KeyPins& botPins, const QString& botUserId,
                       qint64 botDeviceId, const QString& channelId, quint32 keyVersion, ByteView bytes, qint64 nowMs) {
  const BotSeal seal = BotSeal::read(bytes);
  const QByteArray binding = botSealBinding(channelId, keyVersion);
  return db.transaction([&](storage::Connection& c) {
    botPins.check(c, botUserId, botDeviceId, seal.identity);
    // The decoded key is dropped; the call only refuses a malformed key before it is used for the
    // lookup.
    refusingAs("ephemeral-key-encoding", [&] { return decodeKey(KeyKind::x25519, seal.ephemeralKey); });
    const bool opened = c.selectFirst(
                             "SELECT 1 FROM opened_bot_seals WHERE ephemeral_key = ?",
                             [](const storage::Row&) { return true; }, seal.ephemeralKey)
                            .has_value();
    // The ephemeral key identifies a seal, so the same seal cannot be opened twice while its row
    // exists.
    if (opened) throw StrictCheckRefused("already-opened");
    const BotSealAgreement agreement = receiveBotSeal(c, self, botUserId, botDeviceId, seal);
    const SecretBytes lock = hkdfSha256(agreement.sharedSecret, "ravok:botseal:payload:v1", 44, QByteArray(32, '\0'));
    // The binding is part of the associated data, so a seal made for another channel or key
    // version fails to decrypt. Bytes 0..31 of the lock are the key and 32..43 the nonce.
    QByteArray plaintext = aes256GcmOpen(agreement.associatedData + binding, lock.view().mid(0, 32),
                                         lock.view().mid(32, 12), seal.sealedBox);
    SecretBytes secretPlaintext = SecretBytes::takeFrom(plaintext);
    // The plaintext repeats the binding after its 32 bytes: 32 + 16 for the channel UUID + 4 for
    // the version = 52, and the 16-byte GCM tag makes the 68 of the box.
    if (!sameBytes(secretPlaintext.view().mid(32, secretPlaintext.size() - 32), binding)) {
      throw StrictCheckRefused("plaintext-mismatch");
    }
    // Pinning waits until here so that a seal that does not open never fixes an identity for this
    // bot device.
    botPins.pinOnFirstSight(c, botUserId, botDeviceId, seal.identity);
    c.execute("INSERT INTO opened_bot_seals (ephemeral_key, opened_at, weekly_prekey_id) VALUES (?, ?, ?)",
              seal.ephemeralKey, nowMs, qint64(seal.weeklyPrekeyId));
    return secretPlaintext.view().mid(0, 32).toByteArray();
  });
}

}  // namespace ravok::crypto
