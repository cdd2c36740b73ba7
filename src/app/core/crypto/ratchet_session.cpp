/*
 * Encrypts and decrypts the messages of one pairwise session with a double ratchet. A root key,
 * mixed with fresh X25519 agreements, yields a sending and a receiving chain, and each chain step
 * yields the key for one message. The initiator starts with a sending chain and the responder with
 * neither; the responder can seal only after its first open has run ratchetStep. Message keys
 * skipped by out-of-order delivery wait in keptKeys until their message arrives or newer ones push
 * them out.
 */
#include "core/crypto/ratchet_session.h"

#include <QtEndian>
#include <algorithm>

#include "core/crypto/building_blocks.h"

namespace ravok::crypto {

namespace {

const QByteArray& zeroSalt() {
  static const QByteArray salt(32, '\0');
  return salt;
}

struct KeyPair {
  SecretBytes first, second;
};

KeyPair split(const SecretBytes& both) {
  return {SecretBytes::copyOf(both.view().mid(0, 32)), SecretBytes::copyOf(both.view().mid(32, 32))};
}

// The old root key is the salt and the agreement is the key input, so the result depends on both.
// The first 32 bytes are the next root key and the last 32 a chain key.
KeyPair rootStep(const SecretBytes& rootKey, const SecretBytes& agreement) {
  return split(hkdfSha256(agreement, "ravok:ratchet:root:v1", 64, rootKey));
}

constexpr char kMessageInfo[] = "ravok:ratchet:message:v1";

SecretBytes agree(const SecretBytes& ownPrivateKey, const QByteArray& encodedPeerKey) {
  const QByteArray raw = decodeKey(KeyKind::x25519, encodedPeerKey);
  return refusingAs("ratchet-key-weak", [&] { return x25519(ownPrivateKey, raw); });
}

}  // namespace

// Two HMACs under the same chain key with different one-byte inputs give the message key and the
// next chain key, so a message key does not reveal the chain that follows.
ChainStep chainStep(const SecretBytes& chainKey) {
  const std::uint8_t one = 0x01, two = 0x02;
  return {hmacSha256(chainKey, ByteView(&one, 1)), hmacSha256(chainKey, ByteView(&two, 1))};
}

// The 44 bytes are a 32-byte AES-256 key followed by a 12-byte GCM nonce. Deriving the nonce is
// sound as long as a message key seals only one message, which the chain step in seal ensures.
SecretBytes messageLock(const SecretBytes& messageKey, ByteView info) {
  return hkdfSha256(messageKey, info, 44, zeroSalt());
}

RatchetHeader RatchetHeader::read(ByteView bytes, std::size_t offset) {
  // The header takes 33 + 4 + 4 = 41 bytes from offset, which leaves at least 17 bytes of sealed
  // data behind it.
  if (bytes.size() < offset + 58) throw StrictCheckRefused("length");
  RatchetHeader header;
  header.ratchetKey = bytes.mid(offset, 33).toByteArray();
  refusingAs("ratchet-key-encoding", [&] { return decodeKey(KeyKind::x25519, header.ratchetKey); });
  header.previousChainLength = qFromBigEndian<quint32>(bytes.data() + offset + 33);
  header.number = qFromBigEndian<quint32>(bytes.data() + offset + 37);
  // This number is also the point where seal stops. Refusing it keeps receivingNumber from
  // wrapping to zero after the increment in open.
  if (header.number == 0xFFFFFFFFu) throw StrictCheckRefused("counter-wrap");
  header.endOffset = offset + 41;
  return header;
}

RatchetSession RatchetSession::startSending(QByteArray associatedData, QByteArray baseKey, QByteArray prefix,
                                            qint64 peerDeviceId, QString peerUserId, const QByteArray& peerWeeklyPrekey,
                                            SecretBytes ratchetPrivateKey, const SecretBytes& sharedSecret) {
  RatchetSession session;
  session.peerUserId = std::move(peerUserId);
  session.peerDeviceId = peerDeviceId;
  session.baseKey = std::move(baseKey);
  session.associatedData = std::move(associatedData);
  // The private key is used here and for the public key below, so it may be moved into the session
  // only after both.
  KeyPair keys = rootStep(sharedSecret, agree(ratchetPrivateKey, peerWeeklyPrekey));
  session.rootKey = std::move(keys.first);
  session.sendingChainKey = std::move(keys.second);
  session.ownRatchetPublicKey = encodeKey(KeyKind::x25519, x25519PublicKey(ratchetPrivateKey));
  session.ownRatchetPrivateKey = std::move(ratchetPrivateKey);
  // The peer's weekly prekey stands in as its first ratchet key. The first reply carries a
  // different key, and that makes open run ratchetStep and create the receiving chain.
  session.peerRatchetKey = peerWeeklyPrekey;
  session.firstMessagePrefix = std::move(prefix);
  return session;
}

RatchetSession RatchetSession::startReceiving(QByteArray associatedData, QByteArray baseKey, qint64 peerDeviceId,
                                              QString peerUserId, const SecretBytes& sharedSecret,
                                              SecretBytes weeklyPrekeyPrivateKey) {
  RatchetSession session;
  session.peerUserId = std::move(peerUserId);
  session.peerDeviceId = peerDeviceId;
  session.baseKey = std::move(baseKey);
  session.associatedData = std::move(associatedData);
  // The shared secret stays the root key until the first message arrives. ratchetStep then
  // combines it with the weekly private key and the sender's ratchet key, reaching the same chain
  // that startSending derived.
  session.rootKey = sharedSecret.clone();
  session.ownRatchetPublicKey = encodeKey(KeyKind::x25519, x25519PublicKey(weeklyPrekeyPrivateKey));
  session.ownRatchetPrivateKey = std::move(weeklyPrekeyPrivateKey);
  return session;
}

// Secrets are cloned while the entries of keptKeys are shared between the copies. open can throw
// after the chains have moved, for instance on n-too-far-ahead after a ratchet step, so a caller
// that needs the earlier state must hold a copy.
RatchetSession RatchetSession::copy() const {
  RatchetSession other;
  other.peerUserId = peerUserId;
  other.peerDeviceId = peerDeviceId;
  other.baseKey = baseKey;
  other.associatedData = associatedData;
  other.rootKey = rootKey.clone();
  other.ownRatchetPrivateKey = ownRatchetPrivateKey.clone();
  other.ownRatchetPublicKey = ownRatchetPublicKey;
  other.peerRatchetKey = peerRatchetKey;
  other.sendingChainKey = sendingChainKey.clone();
  other.sendingNumber = sendingNumber;
  other.receivingChainKey = receivingChainKey.clone();
  other.receivingNumber = receivingNumber;
  other.previousChainLength = previousChainLength;
  other.firstMessagePrefix = firstMessagePrefix;
  other.keptKeys = keptKeys;
  other.stored = stored;
  return other;
}

QByteArray RatchetSession::seal(ByteView plaintext) {
  if (sendingChainKey.empty() || sendingNumber == 0xFFFFFFFFu) {
    throw StateError("this ratchet session can send no further message");
  }
  ChainStep keys = chainStep(sendingChainKey);
  // Without a prefix the header is 1 + 33 + 4 + 4 = 42 bytes. The prefix is repeated on each
  // message until one from the peer has been opened.
  QByteArray header = firstMessagePrefix ? *firstMessagePrefix : QByteArray(1, char(0x0B));
  header.append(ownRatchetPublicKey).append(uint32Bytes(previousChainLength)).append(uint32Bytes(sendingNumber));
  const SecretBytes lock = messageLock(keys.messageKey, kMessageInfo);
  const QByteArray additional = associatedData + header;
  const QByteArray sealed = aes256GcmSeal(additional, lock.view().mid(0, 32), lock.view().mid(32, 12), plaintext);
  // The chain advances only after sealing has succeeded, so an exception above leaves the key and
  // number unchanged.
  sendingChainKey = std::move(keys.nextChainKey);
  ++sendingNumber;
  return header + sealed;
}

// Stores the keys of messages not yet received, up to but excluding number: from receivingNumber
// 3, a call with 5 keeps 3 and 4. Callers must limit the gap first, because each step costs an
// HMAC pair and an entry.
void RatchetSession::keepKeysUpTo(quint32 number) {
  if (receivingChainKey.empty()) return;
  while (receivingNumber < number) {
    ChainStep keys = chainStep(receivingChainKey);
    auto kept = std::make_shared<KeptKey>();
    kept->ratchetKey = *peerRatchetKey;
    kept->number = receivingNumber;
    kept->messageKey = std::move(keys.messageKey);
    keptKeys.push_back(std::move(kept));
    receivingChainKey = std::move(keys.nextChainKey);
    ++receivingNumber;
  }
}

void RatchetSession::ratchetStep(const QByteArray& key, RandomSource& random) {
  refusingAs("ratchet-key-encoding", [&] { return decodeKey(KeyKind::x25519, key); });
  // The length of the finished sending chain goes into later headers, so the peer knows how many
  // keys of that chain to keep.
  previousChainLength = sendingNumber;
  sendingNumber = 0;
  receivingNumber = 0;
  peerRatchetKey = key;
  // The receiving chain needs the old private key, because the peer agreed against its public
  // half. Only then is a new key drawn for the sending chain, whose root step builds on the
  // receiving one.
  KeyPair receiving = rootStep(rootKey, agree(ownRatchetPrivateKey, key));
  receivingChainKey = std::move(receiving.second);
  ownRatchetPrivateKey = random.secret(sizes::x25519Key);
  ownRatchetPublicKey = encodeKey(KeyKind::x25519, x25519PublicKey(ownRatchetPrivateKey));
  KeyPair sending = rootStep(receiving.first, agree(ownRatchetPrivateKey, key));
  rootKey = std::move(sending.first);
  sendingChainKey = std::move(sending.second);
}

QByteArray RatchetSession::open(ByteView bytes, const RatchetHeader& header, RandomSource& random) {
  const QByteArray additional = associatedData + bytes.mid(0, header.endOffset).toByteArray();
  const ByteView sealed = bytes.mid(header.endOffset, bytes.size() - header.endOffset);
  SecretBytes messageKey;
  // A late message is matched by ratchet key and number together, since numbers restart at zero
  // with each chain. Erasing the entry means its key serves once.
  const auto kept = std::find_if(keptKeys.begin(), keptKeys.end(), [&](const KeptKeyRef& key) {
    return key->number == header.number && sameBytes(key->ratchetKey, header.ratchetKey);
  });
  if (kept != keptKeys.end()) {
    messageKey = (*kept)->messageKey.clone();
    keptKeys.erase(kept);
  } else {
    if (!peerRatchetKey || !sameBytes(*peerRatchetKey, header.ratchetKey)) {
      // The signed 64-bit difference avoids wraparound: a length of 2 against a receivingNumber of
      // 5 gives -3, and keepKeysUpTo then does nothing.
      if (qint64(header.previousChainLength) - qint64(receivingNumber) > maxGap) {
        throw StrictCheckRefused("pn-too-far-ahead");
      }
      // The rest of the old chain must be saved before ratchetStep replaces its key, its number
      // and the peer key that labels the entries.
      keepKeysUpTo(header.previousChainLength);
      ratchetStep(header.ratchetKey, random);
      // receivingNumber is zero after the step, so the number itself is the gap.
      if (header.number > maxGap) throw StrictCheckRefused("n-too-far-ahead");
    } else {
      if (receivingChainKey.empty()) throw StrictCheckRefused("no-receiving-chain");
      // The number has been passed and no kept key matched, so its key was already used or
      // dropped.
      if (header.number < receivingNumber) throw StrictCheckRefused("repeat");
      if (qint64(header.number) - qint64(receivingNumber) > maxGap) throw StrictCheckRefused("n-too-far-ahead");
    }
    // With receivingNumber 3 and header number 5, keys 3 and 4 are kept, the next step gives key
    // 5, and receivingNumber ends at 6.
    keepKeysUpTo(header.number);
    ChainStep keys = chainStep(receivingChainKey);
    messageKey = std::move(keys.messageKey);
    receivingChainKey = std::move(keys.nextChainKey);
    ++receivingNumber;
    if (keptKeys.size() > maxKeptKeys) {
      // New entries go to the back, so trimming the front drops the oldest keys; their messages
      // can then no longer be opened.
      keptKeys.erase(keptKeys.begin(), keptKeys.begin() + std::ptrdiff_t(keptKeys.size() - maxKeptKeys));
    }
  }
  const SecretBytes lock = messageLock(messageKey, kMessageInfo);
  QByteArray plaintext = aes256GcmOpen(additional, lock.view().mid(0, 32), lock.view().mid(32, 12), sealed);
  // The peer has answered and so holds the session, which makes the prefix unnecessary on later
  // messages.
  firstMessagePrefix.reset();
  return plaintext;
}

}  // namespace ravok::crypto
