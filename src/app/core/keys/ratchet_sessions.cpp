/*
 * Opens and seals messages between this device and peer devices on ratchet sessions kept in the
 * database. A delivery is first checked against its door and type, then goes to the first-message,
 * ratchet or bot-seal path. The two session paths work on a session in memory and write it back
 * only after the message has opened and its payload kind fits the door. A peer device has at most
 * one active session, used for sealing, and a limited number of retired ones that can still open
 * late messages. Changes to sessions, kept keys, prekeys and pins belonging to one operation share
 * a transaction.
 */
#include "core/keys/ratchet_sessions.h"

#include <algorithm>
#include <unordered_set>

#include "core/crypto/building_blocks.h"
#include "core/keys/bot_seal.h"
#include "core/storage/message_queries.h"

namespace ravok::crypto {

namespace {

// sessionFromRow() reads these columns by position, so a change in their order must be made in
// both places. The text ends in a space because each query appends its own WHERE clause.
constexpr char kSessionColumns[] =
    "SELECT peer_user_id, peer_device_id, base_key, root_key, own_ratchet_public_key, own_ratchet_private_key, "
    "peer_ratchet_key, sending_chain_key, sending_number, receiving_chain_key, receiving_number, "
    "previous_chain_length, associated_data, first_message_prefix FROM ratchet_sessions ";

// A NULL column becomes an empty secret, so a chain key that was never stored does not fail the
// read.
SecretBytes secretColumn(const storage::Row& row, int i) {
  std::optional<QByteArray> bytes = row.value<std::optional<QByteArray>>(i);
  return bytes ? SecretBytes::takeFrom(*bytes) : SecretBytes();
}

// Leaves the kept keys out: whoever opens a message on the session must call loadNamedKeptKey()
// first.
RatchetSession sessionFromRow(const storage::Row& row) {
  RatchetSession session;
  session.peerUserId = row.value<QString>(0);
  session.peerDeviceId = row.value<qint64>(1);
  session.baseKey = row.value<QByteArray>(2);
  session.rootKey = secretColumn(row, 3);
  session.ownRatchetPublicKey = row.value<QByteArray>(4);
  session.ownRatchetPrivateKey = secretColumn(row, 5);
  session.peerRatchetKey = row.value<std::optional<QByteArray>>(6);
  session.sendingChainKey = secretColumn(row, 7);
  // The counters are stored as signed 64-bit integers, wide enough for the whole quint32 range, so
  // 4294967295 survives the trip both ways.
  session.sendingNumber = quint32(row.value<qint64>(8));
  session.receivingChainKey = secretColumn(row, 9);
  session.receivingNumber = quint32(row.value<qint64>(10));
  session.previousChainLength = quint32(row.value<qint64>(11));
  session.associatedData = row.value<QByteArray>(12);
  session.firstMessagePrefix = row.value<std::optional<QByteArray>>(13);
  // opened() goes by this flag: a session read from a row is updated, a new one is inserted.
  session.stored = true;
  return session;
}

// The kept key that the header names, when the session has it: the only one that can open the
// message. A session with a long backlog of lost messages keeps up to 2000, and reading them all
// cost every message on it about a millisecond and a half.
void loadNamedKeptKey(storage::Connection& db, RatchetSession& session, const RatchetHeader& header) {
  session.keptKeys.clear();
  std::optional<SecretBytes> named = db.selectFirst(
      "SELECT message_key FROM skipped_message_keys "
      "WHERE user_id = ? AND device_id = ? AND base_key = ? AND ratchet_key = ? AND number = ?",
      [](const storage::Row& row) { return secretColumn(row, 0); }, session.peerUserId, session.peerDeviceId,
      session.baseKey, header.ratchetKey, qint64(header.number));
  // A missing key is not an error here. The session is left with no kept keys, and opening the
  // message decides the outcome.
  if (!named) return;
  auto kept = std::make_shared<KeptKey>();
  kept->ratchetKey = header.ratchetKey;
  kept->number = header.number;
  kept->messageKey = std::move(*named);
  session.keptKeys.push_back(std::move(kept));
}

// Rows go in following the order of the vector, so later keys get higher rowids; the trimming in
// save() takes the highest rowids for the newest keys.
void insertKeptKeys(storage::Connection& db, const RatchetSession& session, const std::vector<KeptKeyRef>& keys,
                    qint64 now) {
  for (const KeptKeyRef& kept : keys) {
    const ExposedSecret messageKey(kept->messageKey);
    db.execute(
        "INSERT INTO skipped_message_keys (user_id, device_id, base_key, ratchet_key, number, message_key, kept_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        session.peerUserId, session.peerDeviceId, session.baseKey, kept->ratchetKey, qint64(kept->number),
        messageKey.value, now);
  }
}

// Kept keys are looked up by the base key of a loaded session, so any left behind after the
// session row is gone would never be read again.
void deleteSession(storage::Connection& db, const QString& userId, qint64 deviceId, const QByteArray& baseKey) {
  db.execute("DELETE FROM skipped_message_keys WHERE user_id = ? AND device_id = ? AND base_key = ?", userId, deviceId,
             baseKey);
  db.execute("DELETE FROM ratchet_sessions WHERE peer_user_id = ? AND peer_device_id = ? AND base_key = ?", userId,
             deviceId, baseKey);
}

bool isCallDoor(Door door) { return door == Door::callInvite || door == Door::callKey; }

// Decides which message types a door takes. A bot seal passes only from a bot at the voice-key
// door, and there nothing else from a bot does. In every other case a first message or a ratchet
// message is required.
bool admits(const Delivery& delivery) {
  if (!delivery.fromBot) {
    return delivery.messageType == message_types::firstMessage || delivery.messageType == message_types::ratchetMessage;
  }
  // Bots keep no sessions: from a bot, voice keys come only as bot seals.
  if (delivery.door == Door::voiceKey) return delivery.messageType == message_types::botSeal;
  return delivery.messageType == message_types::firstMessage || delivery.messageType == message_types::ratchetMessage;
}

// The door and the first byte, before anything is read.
void checkAdmitted(const Delivery& delivery, ByteView bytes) {
  if (!admits(delivery)) throw StrictCheckRefused("door");
  // The type the delivery claims must agree with the message itself. The test for empty input
  // comes first because it guards the read of byte 0.
  if (bytes.empty() || bytes[0] != delivery.messageType) throw StrictCheckRefused("format-byte");
}

// The identity is absent when the caller did not read it, as the coroutine open() does for ratchet
// messages. Needing it then is a mistake in the calling code, hence a StateError and not a refusal
// of the message.
const OwnDevice& requireSelf(const OwnDevice* self) {
  if (!self) throw StateError("this device's identity was not read for this opening");
  return *self;
}

}  // namespace

// opened() compares this kind with the first plaintext byte, so a payload sealed for one purpose
// is refused at the door of another. Both call doors share one kind and are not told apart by it.
PayloadKind payloadKindOf(Door door) {
  switch (door) {
    case Door::direct:
      return PayloadKind::directMessage;
    case Door::callInvite:
    case Door::callKey:
      return PayloadKind::callSeed;
    case Door::voiceKey:
      return PayloadKind::voiceSeed;
    case Door::keyHandOut:
      return PayloadKind::keyHandOut;
  }
  return PayloadKind::directMessage;
}

// Both pin sets use the same database but differ in kind, so a person's device and a bot with
// equal ids have separate pins.
RatchetSessions::RatchetSessions(storage::AppDatabase& database, DeviceKeyManager& deviceKeys,
                                 storage::SignedInDevice& signedIn, RandomSource& random, Clock& clock)
    : database_(database),
      deviceKeys_(deviceKeys),
      signedIn_(signedIn),
      random_(random),
      clock_(clock),
      devicePins_(database, KeyPins::deviceKind),
      botPins_(database, KeyPins::botKind) {}

QCoro::Task<std::shared_ptr<const OwnDevice>> RatchetSessions::ownDevice() {
  return ownDeviceRead_.run([this] { return readOwnDevice(); });
}

QCoro::Task<std::shared_ptr<const OwnDevice>> RatchetSessions::readOwnDevice() {
  const std::optional<QString> userId = co_await signedIn_.getUserId();
  const std::optional<qint64> deviceId = co_await signedIn_.getDeviceId();
  // An empty user id counts as not signed in, whereas for the device id only its absence does; a
  // device id of 0 passes.
  if (!userId || userId->isEmpty() || !deviceId) throw StateError("this device is not signed in");
  auto self = std::make_shared<OwnDevice>();
  self->userId = *userId;
  self->deviceId = *deviceId;
  self->identity = co_await deviceKeys_.ownIdentity();
  co_return std::shared_ptr<const OwnDevice>(std::move(self));
}

QCoro::Task<QByteArray> RatchetSessions::open(Delivery delivery, QByteArray bytes) {
  // Checked before any waiting, so a delivery that is not admitted costs neither an identity read
  // nor a transaction.
  checkAdmitted(delivery, bytes);
  std::shared_ptr<const OwnDevice> self;
  // Read ahead of the transaction because the body is a plain function that cannot co_await.
  // Ratchet messages need no identity: their session already holds what opening takes.
  if (delivery.messageType != message_types::ratchetMessage) self = co_await ownDevice();
  // The body owns copies of its input and only reads them, so a second run starts from the same
  // values. The captured shared pointer keeps the identity alive while the raw pointer is in use.
  auto body = [this, self, delivery, bytes](storage::Connection& db) { return open(db, self.get(), delivery, bytes); };
  co_return co_await database_.rerunnableTransaction(std::move(body));
}

QCoro::Task<void> RatchetSessions::retireDevicesNotIn(QString userId, QList<qint64> deviceIds) {
  auto body = [this, userId, deviceIds](storage::Connection& db) { retireDevicesNotIn(db, userId, deviceIds); };
  co_await database_.rerunnableTransaction(std::move(body));
}

QByteArray RatchetSessions::open(storage::Connection& db, const OwnDevice* self, const Delivery& delivery,
                                 ByteView bytes) {
  // Repeated here so that this overload keeps the rule even when it is called directly with a
  // connection.
  checkAdmitted(delivery, bytes);
  switch (delivery.messageType) {
    case message_types::firstMessage:
      return openFirstMessage(db, requireSelf(self), delivery, bytes);
    case message_types::ratchetMessage:
      return openRatchetMessage(db, delivery, bytes);
    case message_types::botSeal:
      // The seal is opened for one channel and key version; both optionals are dereferenced below
      // and must be set.
      if (!delivery.channelId || !delivery.keyVersion) {
        throw ArgumentError("delivery", "a Bot seal comes for a voice channel's key version");
      }
      return openBotSeal(db, requireSelf(self), botPins_, delivery.senderUserId, delivery.senderDeviceId,
                         *delivery.channelId, *delivery.keyVersion, bytes, clock_.nowMs());
    // checkAdmitted() lets only the three types above through, so this is reached only if admits()
    // gains a type that the switch lacks.
    default:
      throw StateError(QStringLiteral("msg_type %1 opens elsewhere").arg(delivery.messageType));
  }
}

// Only the call doors are checked for repeats by message id; other doors, and deliveries without
// an id, pass through here.
void RatchetSessions::refuseConsumed(storage::Connection& db, const Delivery& delivery) {
  if (!isCallDoor(delivery.door) || !delivery.messageId) return;
  if (storage::isMessageConsumed(db, *delivery.messageId)) throw StrictCheckRefused("repeat");
}

// Opens a message that carries its own handshake. If its session exists already, the message opens
// on that; otherwise a new session is built from this device's prekeys. Prekeys are deleted, the
// identity pinned and the ephemeral key recorded only after the message has opened, so a message
// that fails uses nothing up.
QByteArray RatchetSessions::openFirstMessage(storage::Connection& db, const OwnDevice& self, const Delivery& delivery,
                                             ByteView bytes) {
  const FirstMessage message = FirstMessage::read(bytes);
  return db.transaction([&](storage::Connection& c) {
    refuseConsumed(c, delivery);
    devicePins_.check(c, delivery.senderUserId, delivery.senderDeviceId, message.identity);
    // The decoded key is not used. The call is there to refuse a badly encoded key under its own
    // name before it serves as a lookup key.
    refusingAs("ephemeral-key-encoding", [&] { return decodeKey(KeyKind::x25519, message.ephemeralKey); });
    const RatchetHeader header = RatchetHeader::read(bytes, FirstMessage::prefixLength);
    // The ephemeral key doubles as the session's base key. A second message with the same
    // handshake therefore finds the session made by the first and skips the agreement, whose
    // one-time prekeys are already deleted.
    if (std::optional<RatchetSession> existing =
            find(c, delivery.senderUserId, delivery.senderDeviceId, message.ephemeralKey)) {
      loadNamedKeptKey(c, *existing, header);
      return openOn(c, *existing, delivery.door, bytes, header);
    }
    // Reached without a session, for instance after pruneRetired() removed it. The record outlives
    // the session, so an old first message cannot build it anew.
    const bool replayed = c.selectFirst(
                               "SELECT 1 FROM opened_first_messages WHERE ephemeral_key = ?",
                               [](const storage::Row&) { return true; }, message.ephemeralKey)
                              .has_value();
    if (replayed) throw StrictCheckRefused("repeat");
    StoredPrekeys prekeys(c);
    ResponderAgreement agreement =
        receiveHandshake(prekeys, self, delivery.senderUserId, delivery.senderDeviceId, message);
    RatchetSession session = RatchetSession::startReceiving(
        agreement.associatedData, message.ephemeralKey, delivery.senderDeviceId, delivery.senderUserId,
        agreement.sharedSecret, std::move(agreement.weeklyPrekeyPrivateKey));
    const QByteArray plaintext = session.open(bytes, header, random_);
    // There is no loaded state to compare with, hence the null; opened() sees that the session is
    // not stored yet and inserts it as the active one.
    QByteArray payload = opened(c, nullptr, session, delivery.door, plaintext);
    devicePins_.pinOnFirstSight(c, delivery.senderUserId, delivery.senderDeviceId, message.identity);
    // The post-quantum prekey is deleted only when the message says it was a one-time key.
    // Otherwise its id is withheld and that key stays for further handshakes.
    DeviceKeyManager::deleteOneTimePrekeys(
        c, message.oneTimePrekeyId, message.pqOneTime ? std::optional<quint32>(message.pqPrekeyId) : std::nullopt);
    const qint64 now = clock_.nowMs();
    c.execute("INSERT INTO opened_first_messages (ephemeral_key, weekly_prekey_id, opened_at) VALUES (?, ?, ?)",
              message.ephemeralKey, qint64(message.weeklyPrekeyId), now);
    if (delivery.messageId) storage::markMessageConsumed(c, *delivery.messageId, now);
    return payload;
  });
}

// Tries the sessions with the sending device one after another until one opens the message. This
// lets messages still under way on a retired session arrive after a new one has started.
QByteArray RatchetSessions::openRatchetMessage(storage::Connection& db, const Delivery& delivery, ByteView bytes) {
  const RatchetHeader header = RatchetHeader::read(bytes, RatchetHeader::typeElevenOffset);
  return db.transaction([&](storage::Connection& c) {
    refuseConsumed(c, delivery);
    std::vector<RatchetSession> sessions = loadAll(c, delivery.senderUserId, delivery.senderDeviceId);
    if (sessions.empty()) throw StrictCheckRefused("no-session");
    std::optional<StrictCheckRefused> firstRefusal;
    for (RatchetSession& loaded : sessions) {
      // Kept keys only for the sessions actually tried: the active one usually opens the message.
      loadNamedKeptKey(c, loaded, header);
      // Opening works on a copy. The loaded session stays as it was read, and save() needs it to
      // see which kept keys were used or added.
      RatchetSession copy = loaded.copy();
      QByteArray plaintext;
      try {
        plaintext = copy.open(bytes, header, random_);
      } catch (const StrictCheckRefused& refused) {
        // Sessions are tried with the active one first, so the refusal reported in the end is the
        // one from the likeliest session.
        if (!firstRefusal) firstRefusal.emplace(refused);
        continue;
      }
      // Outside the try block on purpose: once a session has opened the message, a wrong payload
      // kind ends the attempt and no other session is tried.
      QByteArray payload = opened(c, &loaded, copy, delivery.door, plaintext);
      if (isCallDoor(delivery.door) && delivery.messageId) {
        storage::markMessageConsumed(c, *delivery.messageId, clock_.nowMs());
      }
      return payload;
    }
    // Always set at this point: the list was not empty, and each pass either returned, threw or
    // recorded a refusal.
    throw *firstRefusal;
  });
}

// Expects the session to hold the kept key named by the header already, since nothing is loaded
// here.
QByteArray RatchetSessions::openOn(storage::Connection& db, const RatchetSession& session, Door door, ByteView bytes,
                                   const RatchetHeader& header) {
  return db.transaction([&](storage::Connection& c) {
    RatchetSession copy = session.copy();
    const QByteArray plaintext = copy.open(bytes, header, random_);
    return opened(c, &session, copy, door, plaintext);
  });
}

QByteArray RatchetSessions::opened(storage::Connection& db, const RatchetSession* loaded, RatchetSession& session,
                                   Door door, const QByteArray& plaintext) {
  // Tested before anything is written, so a payload of the wrong kind does not move the stored
  // session forward.
  if (plaintext.isEmpty() || std::uint8_t(plaintext[0]) != std::uint8_t(payloadKindOf(door))) {
    throw StrictCheckRefused("payload-kind");
  }
  if (session.stored) {
    save(db, loaded, session);
  } else {
    start(db, session);
  }
  // Drops the kind byte: a plaintext of 33 bytes gives a payload of 32, and a plaintext of the
  // kind byte alone gives an empty one.
  return plaintext.mid(1);
}

// The active session comes first, then the retired ones by latest use. The rowid settles the order
// of sessions used in the same millisecond.
std::vector<RatchetSession> RatchetSessions::loadAll(storage::Connection& db, const QString& userId, qint64 deviceId) {
  return db.select(
      std::string(kSessionColumns) +
          "WHERE peer_user_id = ? AND peer_device_id = ? ORDER BY active DESC, last_used_at DESC, rowid DESC",
      sessionFromRow, userId, deviceId);
}

std::optional<RatchetSession> RatchetSessions::find(storage::Connection& db, const QString& userId, qint64 deviceId,
                                                    const QByteArray& baseKey) {
  return db.selectFirst(std::string(kSessionColumns) + "WHERE peer_user_id = ? AND peer_device_id = ? AND base_key = ?",
                        sessionFromRow, userId, deviceId, baseKey);
}

// Returns nothing when the device has no active session; startTo() has to create one before
// anything can be sealed.
std::optional<QByteArray> RatchetSessions::seal(storage::Connection& db, const QString& userId, qint64 deviceId,
                                                PayloadKind kind, ByteView payload) {
  return db.transaction([&](storage::Connection& c) -> std::optional<QByteArray> {
    // Sealing never touches the kept keys, so they are not loaded.
    std::optional<RatchetSession> active =
        c.selectFirst(std::string(kSessionColumns) + "WHERE peer_user_id = ? AND peer_device_id = ? AND active = 1",
                      sessionFromRow, userId, deviceId);
    if (!active) return std::nullopt;
    // The kind goes in front as one byte, the one opened() checks and strips: 32 bytes of payload
    // become 33 of plaintext.
    SecretBytes plaintext(payload.size() + 1);
    plaintext[0] = std::uint8_t(kind);
    std::copy(payload.data(), payload.data() + payload.size(), plaintext.data() + 1);
    RatchetSession copy = active->copy();
    QByteArray sealed = copy.seal(plaintext);
    // Saved in the same transaction as the sealing, so the next message continues from the
    // advanced state and not from the old one.
    save(c, &*active, copy);
    return sealed;
  });
}

// Starts a session from a peer's published bundle without sending anything. The bundle and the pin
// are checked before the handshake, so an identity that differs from the pin never gets a session.
void RatchetSessions::startTo(storage::Connection& db, const OwnDevice& self, const QString& userId, qint64 deviceId,
                              const KeyBundle& bundle) {
  checkBundle(bundle);
  db.transaction([&](storage::Connection& c) {
    devicePins_.check(c, userId, deviceId, bundle.identity);
    InitiatorAgreement agreement = sendHandshake(self, userId, deviceId, bundle, random_);
    // The ephemeral key becomes the base key here as on the receiving side, so both devices know
    // the session by the same key. The message prefix is stored with the session, which lets a
    // later seal() start from it.
    RatchetSession session = RatchetSession::startSending(
        agreement.associatedData, agreement.firstMessage.ephemeralKey, agreement.firstMessage.prefix(), deviceId,
        userId, agreement.peerWeeklyPrekey, random_.secret(sizes::x25519Key), agreement.sharedSecret);
    start(c, session);
    devicePins_.pinOnFirstSight(c, userId, deviceId, bundle.identity);
  });
}

void RatchetSessions::start(storage::Connection& db, RatchetSession& session) {
  const qint64 now = clock_.nowMs();
  // The previous active session is retired before the new row goes in as active, which keeps it to
  // one per device. Its last use is left unchanged, so it ranks among the retired by when it last
  // carried a message.
  db.execute("UPDATE ratchet_sessions SET active = 0 WHERE peer_user_id = ? AND peer_device_id = ? AND active = 1",
             session.peerUserId, session.peerDeviceId);
  const ExposedSecret root(session.rootKey), ownPrivate(session.ownRatchetPrivateKey), sending(session.sendingChainKey),
      receiving(session.receivingChainKey);
  db.execute(
      "INSERT INTO ratchet_sessions (peer_user_id, peer_device_id, base_key, active, root_key, own_ratchet_public_key, "
      "own_ratchet_private_key, peer_ratchet_key, sending_chain_key, sending_number, receiving_chain_key, "
      "receiving_number, previous_chain_length, associated_data, first_message_prefix, last_used_at) "
      "VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      session.peerUserId, session.peerDeviceId, session.baseKey, root.value, session.ownRatchetPublicKey,
      ownPrivate.value, session.peerRatchetKey, sending.value, qint64(session.sendingNumber), receiving.value,
      qint64(session.receivingNumber), qint64(session.previousChainLength), session.associatedData,
      session.firstMessagePrefix, now);
  insertKeptKeys(db, session, session.keptKeys, now);
  // From here on opened() updates this session instead of inserting it a second time.
  session.stored = true;
  // Comes last because the session retired above may push the number of retired ones over the
  // limit.
  pruneRetired(db, session.peerUserId, session.peerDeviceId);
}

// Writes the moved state back and brings the kept-key rows in line with it. The active flag is not
// touched: a late message on a retired session renews its last use but does not make it active
// again.
void RatchetSessions::save(storage::Connection& db, const RatchetSession* loaded, const RatchetSession& session) {
  const qint64 now = clock_.nowMs();
  const ExposedSecret root(session.rootKey), ownPrivate(session.ownRatchetPrivateKey), sending(session.sendingChainKey),
      receiving(session.receivingChainKey);
  db.execute(
      "UPDATE ratchet_sessions SET root_key = ?, own_ratchet_public_key = ?, own_ratchet_private_key = ?, "
      "peer_ratchet_key = ?, sending_chain_key = ?, sending_number = ?, receiving_chain_key = ?, receiving_number = ?, "
      "previous_chain_length = ?, first_message_prefix = ?, last_used_at = ? "
      "WHERE peer_user_id = ? AND peer_device_id = ? AND base_key = ?",
      root.value, session.ownRatchetPublicKey, ownPrivate.value, session.peerRatchetKey, sending.value,
      qint64(session.sendingNumber), receiving.value, qint64(session.receivingNumber),
      qint64(session.previousChainLength), session.firstMessagePrefix, now, session.peerUserId, session.peerDeviceId,
      session.baseKey);
  // Up to 2000 new keys after a gap: compare by identity through sets, not list against list.
  const std::vector<KeptKeyRef> before = loaded ? loaded->keptKeys : std::vector<KeptKeyRef>{};
  // Compares pointers, not contents, so it relies on a copied session sharing its KeptKey objects
  // with the original. With objects of their own, all unchanged keys would be deleted and inserted
  // again.
  const auto identities = [](const std::vector<KeptKeyRef>& keys) {
    std::unordered_set<const KeptKey*> out;
    out.reserve(keys.size());
    for (const KeptKeyRef& key : keys) out.insert(key.get());
    return out;
  };
  const std::unordered_set<const KeptKey*> beforeSet = identities(before), afterSet = identities(session.keptKeys);
  // A key that was loaded but is missing afterwards has been used. If the message named key 5 and
  // opening removed it, the row for 5 is deleted and cannot open anything again.
  for (const KeptKeyRef& key : before) {
    if (afterSet.contains(key.get())) continue;
    db.execute(
        "DELETE FROM skipped_message_keys WHERE user_id = ? AND device_id = ? AND base_key = ? AND ratchet_key = ? "
        "AND number = ?",
        session.peerUserId, session.peerDeviceId, session.baseKey, key->ratchetKey, qint64(key->number));
  }
  std::vector<KeptKeyRef> added;
  for (const KeptKeyRef& key : session.keptKeys) {
    if (!beforeSet.contains(key.get())) added.push_back(key);
  }
  insertKeptKeys(db, session, added, now);
  // The session in memory held only the key its message named, so the limit on kept keys is kept
  // here, over the stored ones: the newest stay, as the session would have kept them.
  if (!added.empty()) {
    // In SQLite LIMIT -1 means no limit, so OFFSET skips the newest rows and the rest is deleted.
    // With a limit of 2000 and 2003 rows, the three oldest go.
    db.execute(
        "DELETE FROM skipped_message_keys WHERE rowid IN (SELECT rowid FROM skipped_message_keys "
        "WHERE user_id = ? AND device_id = ? AND base_key = ? ORDER BY rowid DESC LIMIT -1 OFFSET ?)",
        session.peerUserId, session.peerDeviceId, session.baseKey, qint64(RatchetSession::maxKeptKeys));
  }
}

// Keeps the keptRetired most recently used retired sessions of a device and deletes the others
// with their kept keys. The active session is not counted. A ratchet message that belongs to a
// deleted session can no longer be opened.
void RatchetSessions::pruneRetired(storage::Connection& db, const QString& userId, qint64 deviceId) {
  const std::vector<QByteArray> retired = db.select(
      "SELECT base_key FROM ratchet_sessions WHERE peer_user_id = ? AND peer_device_id = ? AND active = 0 "
      "ORDER BY last_used_at DESC, rowid DESC LIMIT -1 OFFSET ?",
      [](const storage::Row& row) { return row.value<QByteArray>(0); }, userId, deviceId, qint64(keptRetired));
  for (const QByteArray& baseKey : retired) deleteSession(db, userId, deviceId, baseKey);
}

// Retires the active session of each of the user's devices missing from the list; an empty list
// retires them all. seal() then finds no session for such a device, while messages already on
// their way can still open.
void RatchetSessions::retireDevicesNotIn(storage::Connection& db, const QString& userId,
                                         const QList<qint64>& deviceIds) {
  db.transaction([&](storage::Connection& c) {
    const std::vector<qint64> active = c.select(
        "SELECT peer_device_id FROM ratchet_sessions WHERE peer_user_id = ? AND active = 1",
        [](const storage::Row& row) { return row.value<qint64>(0); }, userId);
    for (const qint64 deviceId : active) {
      if (deviceIds.contains(deviceId)) continue;
      // The time of retirement counts as last use, so the session just retired ranks as the newest
      // and the pruning below removes older ones first.
      c.execute(
          "UPDATE ratchet_sessions SET active = 0, last_used_at = ? WHERE peer_user_id = ? AND peer_device_id = ? "
          "AND active = 1",
          clock_.nowMs(), userId, deviceId);
      pruneRetired(c, userId, deviceId);
    }
  });
}

}  // namespace ravok::crypto
