#pragma once
// Every pairwise session of this device, kept in the local database. The only code that opens or
// seals pairwise messages: it decides which door admits which message types, dispatches a delivery
// to the first-message, ratchet or bot-seal path, starts sessions towards peer devices, replaces
// and retires them, and refuses replayed call signals.
//
// The operations are synchronous functions of the transaction's Connection (they run inside a
// body on the database worker and join the running transaction); the asynchronous forms run one
// transaction of their own. Each works on copies that are written back only when it succeeds, so
// a refused or failed operation leaves the stored sessions as they were.
//
// Callers that ask for the own device while a read of it runs share that read: a backlog of first
// messages asks once per message.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/shared_flight.h"
#include "core/crypto/first_message.h"
#include "core/crypto/message_payload.h"
#include "core/crypto/ratchet_session.h"
#include "core/keys/device_key_manager.h"
#include "core/keys/key_pins.h"
#include "core/storage/app_database.h"
#include "core/storage/token_storage.h"

namespace ravok::crypto {

// The entry by which a pairwise delivery arrives.
enum class Door { direct, callInvite, callKey, voiceKey, keyHandOut };
// The payload kind whose tag must lead a plaintext opened through the door.
PayloadKind payloadKindOf(Door door);

namespace message_types {
inline constexpr int firstMessage = 10;
inline constexpr int ratchetMessage = 11;
inline constexpr int senderKeyMessage = 12;
inline constexpr int botSeal = 13;
}  // namespace message_types

struct Delivery {
  Door door = Door::direct;
  QString senderUserId;
  qint64 senderDeviceId = 0;
  int messageType = 0;  // as the relay labelled it
  bool fromBot = false;
  std::optional<QString> messageId;
  // Only for bot seals of voice keys.
  std::optional<QString> channelId;
  std::optional<quint32> keyVersion;
};

class RatchetSessions {
 public:
  static constexpr int keptRetired = 5;

  RatchetSessions(storage::AppDatabase& database, DeviceKeyManager& deviceKeys, storage::SignedInDevice& signedIn,
                  RandomSource& random, Clock& clock);

  // This device's identity and ids for use inside bodies. StateError "this device is not signed
  // in" without ids; NoIdentityKey without an identity.
  QCoro::Task<std::shared_ptr<const OwnDevice>> ownDevice();

  // The opened payload (the plaintext without its tag byte), in one transaction of its own.
  QCoro::Task<QByteArray> open(Delivery delivery, QByteArray bytes);
  QCoro::Task<void> retireDevicesNotIn(QString userId, QList<qint64> deviceIds);

  // --- inside a running transaction ---
  // `self` may be null when the caller knows that the bytes are a ratchet message; a first
  // message or a bot seal then fails with a StateError.
  QByteArray open(storage::Connection& db, const OwnDevice* self, const Delivery& delivery, ByteView bytes);
  // Runs the ratchet opening on `session` and finishes it (saves or starts it). A stored session
  // holds the kept key that the header names, if any (the only one the opening can use).
  QByteArray openOn(storage::Connection& db, const RatchetSession& session, Door door, ByteView bytes,
                    const RatchetHeader& header);
  // The stored session, without its kept keys.
  std::optional<RatchetSession> find(storage::Connection& db, const QString& userId, qint64 deviceId,
                                     const QByteArray& baseKey);
  // Wire bytes (type 10 or 11) on the active session, or nothing when there is none.
  std::optional<QByteArray> seal(storage::Connection& db, const QString& userId, qint64 deviceId, PayloadKind kind,
                                 ByteView payload);
  // Starts and stores a new active sending session from a fetched bundle. BundleRefused for a
  // bundle that fails its check; StrictCheckRefused "pin" for another identity than the pinned one.
  void startTo(storage::Connection& db, const OwnDevice& self, const QString& userId, qint64 deviceId,
               const KeyBundle& bundle);
  void retireDevicesNotIn(storage::Connection& db, const QString& userId, const QList<qint64>& deviceIds);

  KeyPins& devicePins() { return devicePins_; }
  KeyPins& botPins() { return botPins_; }

 private:
  QCoro::Task<std::shared_ptr<const OwnDevice>> readOwnDevice();
  QByteArray openFirstMessage(storage::Connection& db, const OwnDevice& self, const Delivery& delivery, ByteView bytes);
  QByteArray openRatchetMessage(storage::Connection& db, const Delivery& delivery, ByteView bytes);
  QByteArray opened(storage::Connection& db, const RatchetSession* loaded, RatchetSession& session, Door door,
                    const QByteArray& plaintext);
  void refuseConsumed(storage::Connection& db, const Delivery& delivery);
  // The sessions of a peer device in the order they are tried, without their kept keys.
  std::vector<RatchetSession> loadAll(storage::Connection& db, const QString& userId, qint64 deviceId);
  void start(storage::Connection& db, RatchetSession& session);
  void save(storage::Connection& db, const RatchetSession* loaded, const RatchetSession& session);
  void pruneRetired(storage::Connection& db, const QString& userId, qint64 deviceId);

  storage::AppDatabase& database_;
  DeviceKeyManager& deviceKeys_;
  storage::SignedInDevice& signedIn_;
  RandomSource& random_;
  Clock& clock_;
  KeyPins devicePins_;
  KeyPins botPins_;
  SharedFlight<std::shared_ptr<const OwnDevice>> ownDeviceRead_;
};

}  // namespace ravok::crypto
