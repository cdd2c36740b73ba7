/*
 * Seals messages with this device's own key of a scope and opens those of other senders. Both
 * kinds of key share the table sender_keys: a row with a signing private key is the own one, a row
 * without it was received. On sending, lockForSend() settles renewal and recipients, then lock()
 * encrypts, signs and moves the chain on. On opening, checkMessage() has to pass first, because
 * openIn() reads fixed offsets without checking the length. openIn() then finds the key or takes
 * it from the hand-out, verifies, decrypts and stores the new state in one transaction.
 */
#include "core/keys/sender_key_crypto.h"

#include <QtEndian>

#include "core/crypto/building_blocks.h"
#include "core/storage/message_queries.h"

namespace ravok::crypto {

namespace {

constexpr char kMessageInfo[] = "ravok:senderkey:message:v1";
// Put in front of the signed bytes by both lock() and openIn(); a change on one side makes
// signatures fail on the other.
constexpr char kSignatureLabel[] = "ravok:senderkey:signature:v1";
// Format byte 1, kind 1, scope 16, sender user 16, sender device 4, key id 16, message number 4:
// 58 bytes. The offsets 2, 18, 34, 38 and 54 used below follow from this order.
constexpr std::size_t kHeaderLength = 58;
constexpr std::size_t kSignatureLength = 64;

// The sending state of one scope. chainKey belongs to messageNumber, the number the next locked
// message will carry, so the two have to be stored together.
struct OwnKey {
  QByteArray keyId;
  SecretBytes chainKey;
  quint32 messageNumber = 0;
  QByteArray signingPublicKey;
  SecretBytes signingSeed;
  qint64 createdAt = 0;
  bool mustRenew = false;
};

// The message key of a number that the chain has already passed, kept for a message that arrives
// late.
struct SkippedKey {
  quint32 number = 0;
  SecretBytes messageKey;
};

// The receiving state for one key of one sender device. chainKey belongs to nextNumber, and the
// numbers in skipped lie below nextNumber.
struct HeldKey {
  QByteArray keyId;
  SecretBytes chainKey;
  quint32 nextNumber = 0;
  QByteArray signingPublicKey;
  std::vector<SkippedKey> skipped;
};

SecretBytes takeSecret(const storage::Row& row, int i) {
  QByteArray bytes = row.value<QByteArray>(i);
  return SecretBytes::takeFrom(bytes);
}

// The private key column tells the own row from the received rows of the same scope, which hold
// NULL there.
std::optional<OwnKey> loadOwnKey(storage::Connection& db, const QString& scopeId) {
  return db.selectFirst(
      "SELECT key_id, chain_key, message_number, signing_public_key, signing_private_key, created_at, must_renew "
      "FROM sender_keys WHERE scope_id = ? AND signing_private_key IS NOT NULL",
      [](const storage::Row& row) {
        return OwnKey{row.value<QByteArray>(0), takeSecret(row, 1), quint32(row.value<qint64>(2)),
                      row.value<QByteArray>(3), takeSecret(row, 4), row.value<qint64>(5),
                      row.value<bool>(6)};
      },
      scopeId);
}

}  // namespace

std::uint8_t scopeKindByte(MessageScopeKind kind) {
  switch (kind) {
    case MessageScopeKind::group:
      return 1;
    case MessageScopeKind::secret:
      return 2;
    // Leaves the switch for the throw below. Without a default label the compiler can warn when a
    // new kind is added and not handled here.
    case MessageScopeKind::direct:
      break;
  }
  throw ArgumentError("kind", "a direct chat has no sender key");
}

SenderKeyCrypto::SenderKeyCrypto(storage::AppDatabase& database, storage::SignedInDevice& signedIn, ScopeKinds& scopes,
                                 ChatCrypto& chatCrypto, RandomSource& random, Clock& clock)
    : database_(database),
      signedIn_(signedIn),
      scopes_(scopes),
      chatCrypto_(chatCrypto),
      random_(random),
      clock_(clock) {}

// An absent id is not an error here; lock() refuses it with a StateError before it writes.
QCoro::Task<SenderIds> SenderKeyCrypto::senderIds() {
  SenderIds ids;
  ids.userId = co_await signedIn_.getUserId();
  ids.deviceId = co_await signedIn_.getDeviceId();
  co_return ids;
}

QByteArray SenderKeyCrypto::senderKeyIdOf(ByteView message) {
  // 54 is the end of the key id (38 + 16). This is no format check: neither the leading byte nor
  // the rest of the message is looked at.
  if (message.size() < 54) throw ArgumentError("message", "too short for a sender-key message");
  return message.mid(38, 16).toByteArray();
}

SenderKeyCrypto::LockedForSend SenderKeyCrypto::lockForSend(storage::Connection& db, const SenderIds& self,
                                                            MessageScopeKind kind, const QString& scopeId,
                                                            const QByteArray& payload,
                                                            const QList<SealTarget>& targets) {
  // One transaction spans the decision and the lock, so lock() loads the same key that renewal was
  // decided on.
  return db.transaction([&](storage::Connection& c) {
    const std::optional<OwnKey> own = loadOwnKey(c, scopeId);
    QList<SealTarget> handedTo;
    if (own) {
      c.forEach(
          "SELECT device_id, user_id FROM sender_key_handed_to WHERE scope_id = ? AND key_id = ?",
          [&](const storage::Row& row) {
            handedTo.append(SealTarget{row.value<qint64>(0), row.value<QString>(1)});
          },
          scopeId, own->keyId);
    }
    // A device that holds the key but is no longer a target forces a new key, as it could go on
    // reading with the old one. Age forces one after 604800000 ms, which is 7 days, and so does a
    // key that has used up the numbers 0 to 999.
    const bool renew = !own || own->mustRenew ||
                       std::any_of(handedTo.begin(), handedTo.end(),
                                   [&](const SealTarget& device) { return !targets.contains(device); }) ||
                       clock_.nowMs() >= own->createdAt + keyLifetimeMs || own->messageNumber > lastNumber;
    QList<SealTarget> handOutTo;
    for (const SealTarget& target : targets) {
      // A new key goes to all targets, a kept one just to those without it. With A and B on
      // record, targets A, B, C keep the key and hand it to C; targets A, C renew it and hand it
      // to both.
      if (renew || !handedTo.contains(target)) handOutTo.append(target);
    }
    Locked locked = lock(c, self, kind, scopeId, payload, renew, handOutTo);
    return LockedForSend{handOutTo, std::move(locked.keyHandOut), std::move(locked.message)};
  });
}

SenderKeyCrypto::Locked SenderKeyCrypto::lock(storage::Connection& db, const SenderIds& self, MessageScopeKind kind,
                                              const QString& scopeId, const QByteArray& payload, bool renew,
                                              const QList<SealTarget>& handOutTo) {
  // The kind and the ids are checked before the transaction, so a refusal here has changed
  // nothing.
  const std::uint8_t kindByte = scopeKindByte(kind);
  if (!self.userId || self.userId->isEmpty() || !self.deviceId) {
    throw StateError("no device is signed in to lock a message");
  }
  return db.transaction([&](storage::Connection& c) {
    std::optional<OwnKey> own = loadOwnKey(c, scopeId);
    const qint64 now = clock_.nowMs();
    if (renew) {
      // A fresh key, its chain salted with the one it replaces.
      OwnKey fresh;
      // The key id is no secret: it travels in the clear in the message header.
      fresh.keyId = random_.secret(16).exposeCopy();
      const SecretBytes input = random_.secret(32);
      fresh.chainKey =
          hkdfSha256(input, "ravok:senderkey:new:v1", 32, own ? own->chainKey.view() : ByteView(QByteArray(32, '\0')));
      fresh.signingSeed = random_.secret(sizes::ed25519Seed);
      fresh.signingPublicKey = encodeKey(KeyKind::ed25519, ed25519PublicKey(fresh.signingSeed));
      fresh.createdAt = now;
      // The old own row has to go before the new one is inserted, otherwise loadOwnKey() could
      // find two for the scope. Its hand-out records go too, as they say nothing about who holds
      // the new key.
      if (own) {
        c.execute("DELETE FROM sender_key_handed_to WHERE scope_id = ? AND key_id = ?", scopeId, own->keyId);
        c.execute("DELETE FROM sender_keys WHERE scope_id = ? AND key_id = ? AND signing_private_key IS NOT NULL",
                  scopeId, own->keyId);
      }
      const ExposedSecret chain(fresh.chainKey), seed(fresh.signingSeed);
      c.execute(
          "INSERT INTO sender_keys (scope_id, sender_user_id, sender_device_id, key_id, chain_key, message_number, "
          "signing_public_key, signing_private_key, created_at, must_renew, replaced_at) "
          "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, 0, NULL)",
          scopeId, *self.userId, *self.deviceId, fresh.keyId, chain.value, fresh.signingPublicKey, seed.value, now);
      own = std::move(fresh);
    }
    // Reached when the caller passes renew as false for a scope that has no own key yet.
    if (!own) throw StateError("no sender key for scope " + scopeId);
    // Number 999 can still be locked and leaves 1000 in the row. lockForSend() renews at that
    // point; a direct caller of lock() without renew ends here.
    if (own->messageNumber > lastNumber) throw StateError("this sender key can lock no further message");

    QByteArray header;
    header.reserve(qsizetype(kHeaderLength));
    // Has to stay in step with kHeaderLength and with the offsets read in checkMessage(),
    // senderKeyIdOf() and openIn().
    header.append(char(0x0C)).append(char(kindByte)).append(uuidBytes(scopeId)).append(uuidBytes(*self.userId));
    header.append(uint32Bytes(quint32(*self.deviceId))).append(own->keyId).append(uint32Bytes(own->messageNumber));
    ChainStep step = chainStep(own->chainKey);
    // The derived bytes split into a 32-byte AES key and a 12-byte nonce. The receiver derives
    // both from the same message key, so the nonce is not sent.
    const SecretBytes messageLockBytes = messageLock(step.messageKey, kMessageInfo);
    // The header is the associated data of the encryption: it stays readable, but a changed header
    // makes the opening fail.
    const QByteArray body = header + aes256GcmSeal(header, messageLockBytes.view().mid(0, 32),
                                                   messageLockBytes.view().mid(32, 12), payload);
    // Each device holding the chain can derive the encryption keys, so encryption alone does not
    // prove who wrote a message. The signature does, as the seed is not part of the hand-out; it
    // covers the label, the header and the ciphertext.
    const QByteArray signature = ed25519Sign(own->signingSeed, QByteArray(kSignatureLabel) + body);

    // The hand-out carries the chain key as it was before this message's step, so a new holder can
    // open this message and the later ones. The stepped key would miss this message.
    ExposedSecret chainAtNumber(own->chainKey);
    QByteArray handOut;
    handOut.reserve(handOutLength);
    // Layout: version 1, kind 1, scope 16, key id 16, number 4, chain key 32, signing key 33,
    // together 103 bytes. openIn() reads them back at offsets 18, 34, 38 and 70.
    handOut.append(char(0x01)).append(char(kindByte)).append(uuidBytes(scopeId)).append(own->keyId);
    handOut.append(uint32Bytes(own->messageNumber)).append(*chainAtNumber.value).append(own->signingPublicKey);

    const ExposedSecret next(step.nextChainKey);
    // The stored chain moves past this message in the same transaction that locks it. After
    // message 7 the row holds number 8 and the chain key for 8, so the next lock does not reuse a
    // message key.
    c.execute(
        "UPDATE sender_keys SET chain_key = ?, message_number = ? WHERE scope_id = ? AND key_id = ? "
        "AND signing_private_key IS NOT NULL",
        next.value, qint64(own->messageNumber) + 1, scopeId, own->keyId);
    // The devices are recorded together with the lock, before the caller has the hand-out to send.
    // A device already on record is ignored.
    for (const SealTarget& target : handOutTo) {
      c.execute("INSERT OR IGNORE INTO sender_key_handed_to (scope_id, key_id, user_id, device_id) VALUES (?, ?, ?, ?)",
                scopeId, own->keyId, target.userId, target.deviceId);
    }
    return Locked{handOut, body + signature};
  });
}

void SenderKeyCrypto::addHandedTo(storage::Connection& db, const QString& scopeId, const QByteArray& keyId,
                                  const QList<SealTarget>& targets) {
  db.transaction([&](storage::Connection& c) {
    const std::optional<OwnKey> own = loadOwnKey(c, scopeId);
    // If the key was renewed in the meantime, these devices got the old one. Recording them would
    // keep the current key from being handed to them.
    if (!own || own->keyId != keyId) return;
    for (const SealTarget& target : targets) {
      c.execute("INSERT OR IGNORE INTO sender_key_handed_to (scope_id, key_id, user_id, device_id) VALUES (?, ?, ?, ?)",
                scopeId, keyId, target.userId, target.deviceId);
    }
  });
}

// Only sets a flag on the own row; the new key is made by the next lockForSend(). Without an own
// key there is nothing to flag, and that send makes one anyway.
QCoro::Task<void> SenderKeyCrypto::markMustRenew(QString scopeId) {
  auto body = [scopeId](storage::Connection& db) {
    db.execute("UPDATE sender_keys SET must_renew = 1 WHERE scope_id = ? AND signing_private_key IS NOT NULL", scopeId);
  };
  co_await database_.rerunnableTransaction(std::move(body));
}

// deviceIds are the devices the user still has. With hand-outs to devices 1 and 2 and a list
// holding just 1, the scopes whose key went to 2 are flagged. An empty list flags each scope whose
// own key went to this user.
QCoro::Task<void> SenderKeyCrypto::markMustRenewForDevicesGone(QString userId, QList<qint64> deviceIds) {
  auto body = [userId, deviceIds](storage::Connection& db) {
    // The join on the key id and the private key leaves out records that do not belong to a
    // current own key.
    const auto handed = db.select(
        "SELECT h.scope_id, h.device_id FROM sender_key_handed_to h JOIN sender_keys k "
        "ON k.scope_id = h.scope_id AND k.key_id = h.key_id AND k.signing_private_key IS NOT NULL WHERE h.user_id = ?",
        [](const storage::Row& row) { return std::pair(row.value<QString>(0), row.value<qint64>(1)); }, userId);
    for (const auto& [scopeId, deviceId] : handed) {
      if (deviceIds.contains(deviceId)) continue;
      db.execute("UPDATE sender_keys SET must_renew = 1 WHERE scope_id = ? AND signing_private_key IS NOT NULL",
                 scopeId);
    }
  };
  co_await database_.rerunnableTransaction(std::move(body));
}

void SenderKeyCrypto::checkMessage(const ScopeDelivery& delivery, ByteView view) {
  // Direct scopes are refused here, so the scopeKindByte() call further down does not meet the
  // kind it throws for.
  if (delivery.scopeKind == MessageScopeKind::direct || delivery.messageType != message_types::senderKeyMessage) {
    throw StrictCheckRefused("door");
  }
  if (view.empty() || view[0] != message_types::senderKeyMessage) throw StrictCheckRefused("format-byte");
  // 139 is header 58, one payload byte, GCM tag 16 and signature 64. The reads below, and those in
  // openIn(), rely on this length.
  if (view.size() < std::size_t(minimumMessageLength)) throw StrictCheckRefused("length");
  // Also bounds the work in openIn(), which steps the chain once for each number up to this one.
  if (qFromBigEndian<quint32>(view.data() + 54) > lastNumber) throw StrictCheckRefused("message-number");
  if (view[1] != scopeKindByte(delivery.scopeKind) || !sameBytes(view.mid(2, 16), uuidBytes(delivery.scopeId))) {
    throw StrictCheckRefused("scope");
  }
  if (!sameBytes(view.mid(18, 16), uuidBytes(delivery.senderUserId)) ||
      qFromBigEndian<quint32>(view.data() + 34) != quint32(delivery.senderDeviceId)) {
    throw StrictCheckRefused("sender");
  }
}

bool SenderKeyCrypto::handOutNeedsOwnDevice(const std::optional<QByteArray>& keyHandOut) {
  // An unknown leading byte counts as needing the own device too; just a ratchet message opens
  // without it.
  return keyHandOut && !keyHandOut->isEmpty() && std::uint8_t(keyHandOut->at(0)) != message_types::ratchetMessage;
}

QCoro::Task<void> SenderKeyCrypto::sawHandOutSender(ScopeDelivery delivery, QByteArray keyHandOut) {
  if (keyHandOut.isEmpty()) co_return;
  Delivery pairwise;
  pairwise.door = Door::keyHandOut;
  pairwise.senderUserId = delivery.senderUserId;
  pairwise.senderDeviceId = delivery.senderDeviceId;
  // The type comes from the hand-out's own first byte, as the delivery's type describes the
  // sender-key message around it.
  pairwise.messageType = std::uint8_t(keyHandOut.at(0));
  co_await chatCrypto_.sawDevice(pairwise);
}

QCoro::Task<QByteArray> SenderKeyCrypto::open(ScopeDelivery delivery, QByteArray bytes, QString messageId,
                                              std::optional<QByteArray> keyHandOut) {
  checkMessage(delivery, ByteView(bytes));
  // What a hand-out may need, read before the transaction: the own identity (a hand-out can come
  // as a first message) and the scope as the local store knows it.
  std::shared_ptr<const OwnDevice> self;
  std::optional<MessageScopeKind> resolvedKind;
  if (keyHandOut && !keyHandOut->isEmpty()) {
    if (handOutNeedsOwnDevice(keyHandOut)) self = co_await chatCrypto_.sessions().ownDevice();
    resolvedKind = co_await scopes_.kindOf(delivery.scopeId);
  }
  // Shared with the body, which writes it on the transaction's side; it is read here after the
  // transaction has finished.
  auto usedHandOut = std::make_shared<bool>(false);
  // The body captures copies because the transaction may run it more than once, so a run must not
  // use up what the next one needs.
  auto body = [this, self, resolvedKind, delivery, bytes, messageId, keyHandOut, usedHandOut](storage::Connection& db) {
    return openIn(db, self.get(), resolvedKind, delivery, bytes, messageId, keyHandOut, *usedHandOut);
  };
  QByteArray payload = co_await database_.rerunnableTransaction(std::move(body));
  if (*usedHandOut) co_await sawHandOutSender(delivery, *keyHandOut);
  co_return payload;
}

QByteArray SenderKeyCrypto::openInTransaction(storage::Connection& db, const OwnDevice* self,
                                              std::optional<MessageScopeKind> resolvedKind,
                                              const ScopeDelivery& delivery, ByteView bytes, const QString& messageId,
                                              const std::optional<QByteArray>& keyHandOut, bool& usedHandOut) {
  // Set before the check, so that the caller finds false even when checkMessage() throws.
  usedHandOut = false;
  checkMessage(delivery, bytes);
  return openIn(db, self, resolvedKind, delivery, bytes, messageId, keyHandOut, usedHandOut);
}

QByteArray SenderKeyCrypto::openIn(storage::Connection& db, const OwnDevice* self,
                                   std::optional<MessageScopeKind> resolvedKind, const ScopeDelivery& delivery,
                                   ByteView bytes, const QString& messageId,
                                   const std::optional<QByteArray>& keyHandOut, bool& usedHandOut) {
  // Clears what an earlier run of the same body may have left.
  usedHandOut = false;
  const QByteArray keyId = bytes.mid(38, 16).toByteArray();
  const quint32 number = qFromBigEndian<quint32>(bytes.data() + 54);
  return db.transaction([&](storage::Connection& c) {
    // replaced_at is not part of the condition, so late messages under a key the sender has since
    // replaced still open.
    std::optional<HeldKey> held = c.selectFirst(
        "SELECT key_id, chain_key, message_number, signing_public_key FROM sender_keys WHERE scope_id = ? "
        "AND sender_user_id = ? AND sender_device_id = ? AND key_id = ? AND signing_private_key IS NULL",
        [](const storage::Row& row) {
          return HeldKey{row.value<QByteArray>(0),
                         takeSecret(row, 1),
                         quint32(row.value<qint64>(2)),
                         row.value<QByteArray>(3),
                         {}};
        },
        delivery.scopeId, delivery.senderUserId, delivery.senderDeviceId, keyId);
    // A hand-out is used just when the key is not held. For a held key it is ignored, so it cannot
    // set the chain back to an earlier number.
    const bool fromHandOut = !held;
    if (held) {
      c.forEach(
          "SELECT number, message_key FROM skipped_message_keys WHERE scope_id = ? AND user_id = ? AND device_id = ? "
          "AND key_id = ? ORDER BY rowid",
          [&](const storage::Row& row) {
            held->skipped.push_back({quint32(row.value<qint64>(0)), takeSecret(row, 1)});
          },
          delivery.scopeId, delivery.senderUserId, delivery.senderDeviceId, keyId);
    } else {
      if (!keyHandOut || keyHandOut->isEmpty()) throw StrictCheckRefused("no-key");
      Delivery pairwise;
      pairwise.door = Door::keyHandOut;
      pairwise.senderUserId = delivery.senderUserId;
      pairwise.senderDeviceId = delivery.senderDeviceId;
      pairwise.messageType = std::uint8_t(keyHandOut->at(0));
      QByteArray opened;
      try {
        // Opened on the same connection, so the session changes it writes are rolled back if a
        // later check refuses the message.
        opened = chatCrypto_.decryptToBytes(c, self, pairwise, *keyHandOut);
      } catch (const StrictCheckRefused& refused) {
        // Sets a failed pairwise opening apart from a refusal of the sender-key message itself,
        // and keeps the inner reason.
        throw KeyHandOutRefused(refused.reason());
      }
      SecretBytes handOut = SecretBytes::takeFrom(opened);
      if (handOut.size() != std::size_t(handOutLength) || handOut[0] != 0x01)
        throw StrictCheckRefused("hand-out-format");
      const QByteArray signingKey = handOut.view().mid(70, 33).toByteArray();
      refusingAs("hand-out-format", [&] { return decodeKey(KeyKind::ed25519, signingKey); });
      // The hand-out has to name the scope of the delivery, and the local store has to know that
      // scope with the same kind. An unknown scope is refused.
      if (handOut[1] != scopeKindByte(delivery.scopeKind) ||
          !sameBytes(handOut.view().mid(2, 16), uuidBytes(delivery.scopeId)) || !resolvedKind ||
          *resolvedKind != delivery.scopeKind) {
        throw StrictCheckRefused("hand-out-scope");
      }
      // A hand-out is made at the number of the message it goes with. One for number 4 beside
      // message 6 is refused, although its chain could reach 6.
      if (!sameBytes(handOut.view().mid(18, 16), keyId) || qFromBigEndian<quint32>(handOut.data() + 34) != number) {
        throw StrictCheckRefused("hand-out-mismatch");
      }
      held = HeldKey{keyId, SecretBytes::copyOf(handOut.view().mid(38, 32)), number, signingKey, {}};
    }

    const auto skipped = std::find_if(held->skipped.begin(), held->skipped.end(),
                                      [&](const SkippedKey& key) { return key.number == number; });
    const bool useSkipped = skipped != held->skipped.end();
    // With nextNumber 5 and a kept key for 3, message 3 opens with the kept key, message 2 is
    // refused as a repeat, and message 7 moves the chain forward.
    if (!useSkipped && number < held->nextNumber) throw StrictCheckRefused("repeat");

    const std::size_t signatureAt = bytes.size() - kSignatureLength;
    // Verified before the chain is stepped, so a false number costs no derivations and leaves no
    // kept keys.
    refusingAs("signature", [&] {
      ed25519Verify(decodeKey(KeyKind::ed25519, held->signingPublicKey),
                    QByteArray(kSignatureLabel) + bytes.mid(0, signatureAt).toByteArray(),
                    bytes.mid(signatureAt, kSignatureLength));
      return 0;
    });

    SecretBytes messageKey;
    std::vector<SkippedKey> kept;
    if (useSkipped) {
      messageKey = skipped->messageKey.clone();
    } else {
      // For message 7 at nextNumber 5, the keys of 5 and 6 are set aside, the step below yields
      // the key of 7, and nextNumber ends at 8. A key fresh from a hand-out starts at the
      // message's own number and skips nothing.
      while (held->nextNumber < number) {
        ChainStep step = chainStep(held->chainKey);
        kept.push_back({held->nextNumber, std::move(step.messageKey)});
        held->chainKey = std::move(step.nextChainKey);
        ++held->nextNumber;
      }
      ChainStep step = chainStep(held->chainKey);
      messageKey = std::move(step.messageKey);
      held->chainKey = std::move(step.nextChainKey);
      ++held->nextNumber;
    }
    const SecretBytes lock = messageLock(messageKey, kMessageInfo);
    // A failed opening throws before the writes below, so the stored chain and the kept keys stay
    // as they were.
    QByteArray payload = aes256GcmOpen(bytes.mid(0, kHeaderLength), lock.view().mid(0, 32), lock.view().mid(32, 12),
                                       bytes.mid(kHeaderLength, signatureAt - kHeaderLength));

    const qint64 now = clock_.nowMs();
    const ExposedSecret chain(held->chainKey);
    if (fromHandOut) {
      // The sender's earlier keys are marked before the new row is inserted; the other way round
      // the new key would be marked as replaced too.
      c.execute(
          "UPDATE sender_keys SET replaced_at = ? WHERE scope_id = ? AND sender_user_id = ? AND sender_device_id = ? "
          "AND replaced_at IS NULL",
          now, delivery.scopeId, delivery.senderUserId, delivery.senderDeviceId);
      c.execute(
          "INSERT INTO sender_keys (scope_id, sender_user_id, sender_device_id, key_id, chain_key, message_number, "
          "signing_public_key, signing_private_key, created_at, must_renew, replaced_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, 0, NULL)",
          delivery.scopeId, delivery.senderUserId, delivery.senderDeviceId, keyId, chain.value,
          qint64(held->nextNumber), held->signingPublicKey, now);
    } else {
      // When a kept key was used, the chain has not moved and this writes back the same values.
      c.execute(
          "UPDATE sender_keys SET chain_key = ?, message_number = ? WHERE scope_id = ? AND sender_user_id = ? "
          "AND sender_device_id = ? AND key_id = ?",
          chain.value, qint64(held->nextNumber), delivery.scopeId, delivery.senderUserId, delivery.senderDeviceId,
          keyId);
    }
    // A kept key serves once; with its row gone, the same number is refused as a repeat.
    if (useSkipped) {
      c.execute(
          "DELETE FROM skipped_message_keys WHERE scope_id = ? AND user_id = ? AND device_id = ? AND key_id = ? "
          "AND number = ?",
          delivery.scopeId, delivery.senderUserId, delivery.senderDeviceId, keyId, qint64(number));
    }
    for (const SkippedKey& key : kept) {
      const ExposedSecret messageKeyColumn(key.messageKey);
      c.execute(
          "INSERT INTO skipped_message_keys (user_id, device_id, scope_id, key_id, number, message_key, kept_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          delivery.senderUserId, delivery.senderDeviceId, delivery.scopeId, keyId, qint64(key.number),
          messageKeyColumn.value, now);
    }
    // Part of the same transaction, so the consumed mark and the new chain state are stored
    // together or not at all.
    storage::markMessageConsumed(c, messageId, now);
    // Set last, so a refusal at an earlier step leaves it false.
    usedHandOut = fromHandOut;
    return payload;
  });
}

}  // namespace ravok::crypto
