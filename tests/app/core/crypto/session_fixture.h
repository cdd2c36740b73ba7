#pragma once
// Devices for the session tests: each with a database of its own in a temporary folder, an
// in-memory secure store, its device keys and its session store, all on one fake clock.

#include <gtest/gtest.h>

#include <deque>

#include "core/crypto/building_blocks.h"
#include "core/keys/bot_seal.h"
#include "core/keys/chat_crypto.h"
#include "core/keys/device_key_manager.h"
#include "core/keys/ratchet_sessions.h"
#include "core/keys/sender_key_crypto.h"
#include "support/database_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::crypto::test {

using ravok::test::await;

// How a task failed: the refusal's text or reason, or the error's text.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
  try {
    await(std::move(task));
    return QStringLiteral("no failure");
  } catch (const KeyPinRefused& refused) {
    return refused.toString();
  } catch (const KeyHandOutRefused& refused) {
    return refused.toString();
  } catch (const StrictCheckRefused& refused) {
    return refused.reason();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

class FakeSignedIn final : public storage::SignedInDevice {
 public:
  FakeSignedIn(QString userId, qint64 deviceId) : userId(std::move(userId)), deviceId(deviceId) {}
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(deviceId); }
  std::optional<QString> userId;
  std::optional<qint64> deviceId;
};

// Hands out the queued secrets first, then random ones.
class ScriptedRandom final : public RandomSource {
 public:
  SecretBytes secret(std::size_t n) override {
    if (queued.empty()) return randomSecret(n);
    SecretBytes next = SecretBytes::copyOf(queued.front());
    queued.pop_front();
    return next;
  }
  std::deque<QByteArray> queued;
};

struct PublishOptions {
  bool oneTime = true;
  bool pqOneTime = true;
};

class Device {
 public:
  Device(QString userId, qint64 deviceId, ravok::test::FakeClock& clock)
      : userId(userId),
        deviceId(deviceId),
        db(storage::test::testDatabaseSetup(dir, clock)),
        keys(db, secrets, clock),
        signedIn(userId, deviceId),
        sessions(db, keys, signedIn, random, clock) {}

  // Makes the identity on first use and publishes a weekly pair (and fresh one-time prekeys).
  void ensureIdentity() {
    if (!hasIdentity_) {
      await(keys.makeIdentity());
      const std::optional<WeeklyPair> pair = await(keys.weeklyPrekeysToPublish());
      await(keys.weeklyPrekeysAccepted(*pair));
      weekly = *pair;
      hasIdentity_ = true;
    }
  }

  KeyBundle bundle(PublishOptions options = {}) {
    ensureIdentity();
    KeyBundle out;
    out.identity = await(keys.identity());
    out.weeklyPrekey = weekly.classic;
    out.pqWeeklyPrekey = weekly.postQuantum;
    if (options.oneTime) out.oneTimePrekey = await(keys.makeOneTimePrekeys()).first();
    if (options.pqOneTime) out.pqOneTimePrekey = await(keys.makePqOneTimePrekeys()).first();
    return out;
  }

  std::shared_ptr<const OwnDevice> self() {
    ensureIdentity();
    return await(sessions.ownDevice());
  }

  void startTo(Device& peer, const KeyBundle& bundle) {
    auto me = self();
    auto body = [this, me, &peer, bundle](storage::Connection& c) {
      sessions.startTo(c, *me, peer.userId, peer.deviceId, bundle);
    };
    await(db.transaction(std::move(body)));
  }

  std::optional<QByteArray> seal(const Device& peer, const QByteArray& payload,
                                 PayloadKind kind = PayloadKind::directMessage) {
    auto body = [this, &peer, payload, kind](storage::Connection& c) {
      return sessions.seal(c, peer.userId, peer.deviceId, kind, payload);
    };
    return await(db.transaction(std::move(body)));
  }

  // `n` messages sealed in one transaction.
  std::vector<QByteArray> sealMany(const Device& peer, int n, const QByteArray& payload) {
    auto body = [this, &peer, n, payload](storage::Connection& c) {
      std::vector<QByteArray> out;
      for (int i = 0; i < n; ++i)
        out.push_back(*sessions.seal(c, peer.userId, peer.deviceId, PayloadKind::directMessage, payload));
      return out;
    };
    return await(db.transaction(std::move(body)));
  }

  Delivery from(const Device& sender, const QByteArray& bytes, Door door = Door::direct) const {
    Delivery delivery;
    delivery.door = door;
    delivery.senderUserId = sender.userId;
    delivery.senderDeviceId = sender.deviceId;
    delivery.messageType = bytes.isEmpty() ? 0 : std::uint8_t(bytes[0]);
    return delivery;
  }

  QByteArray open(const Device& sender, const QByteArray& bytes, Door door = Door::direct) {
    return await(sessions.open(from(sender, bytes, door), bytes));
  }

  // The refusal's reason, "no failure", or the error's text.
  QString refusalOf(const Delivery& delivery, const QByteArray& bytes) {
    return failureOf(sessions.open(delivery, bytes));
  }
  QString refusalOf(const Device& sender, const QByteArray& bytes, Door door = Door::direct) {
    return refusalOf(from(sender, bytes, door), bytes);
  }

  qint64 count(const QString& table, const QString& where = "1") {
    return storage::test::scalar(db, "SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }

  // Every session and kept key as text, to tell whether anything changed.
  QString snapshot() {
    auto query = [](storage::Connection& c) {
      QString out;
      for (const char* sql :
           {"SELECT * FROM ratchet_sessions ORDER BY rowid", "SELECT * FROM skipped_message_keys ORDER BY rowid",
            "SELECT * FROM opened_first_messages", "SELECT * FROM key_pins",
            "SELECT * FROM one_time_prekeys ORDER BY kind, id", "SELECT * FROM consumed_messages",
            "SELECT * FROM sender_keys ORDER BY rowid", "SELECT * FROM sender_key_handed_to"}) {
        c.forEach(sql, [&](const storage::Row& row) {
          for (int i = 0; i < row.columnCount(); ++i) {
            out += row.isNull(i) ? QStringLiteral("null") : QString::fromLatin1(row.value<QByteArray>(i).toHex());
            out += ',';
          }
          out += '\n';
        });
        out += "--\n";
      }
      return out;
    };
    return await(db.run(std::move(query)));
  }

  QString userId;
  qint64 deviceId;
  ravok::test::TempDir dir;
  storage::AppDatabase db;
  ravok::test::FakeSecureStore secrets;
  DeviceKeyManager keys;
  FakeSignedIn signedIn;
  ScriptedRandom random;
  RatchetSessions sessions;
  WeeklyPair weekly;

 private:
  bool hasIdentity_ = false;
};

class FakeBundles final : public BundleSource {
 public:
  QCoro::Task<KeyBundle> fetchBundle(QString userId, qint64 deviceId) override {
    fetched.append({deviceId, userId});
    if (failure) {
      if (const std::exception_ptr error = failure(userId, deviceId)) std::rethrow_exception(error);
    }
    const auto found = bundles.find({userId, deviceId});
    if (found == bundles.end()) throw std::runtime_error("DeviceGone");
    co_return KeyBundle(found->second);
  }
  std::map<std::pair<QString, qint64>, KeyBundle> bundles;
  QList<SealTarget> fetched;
  // When set, the failure a fetch meets (null: none).
  std::function<std::exception_ptr(const QString& userId, qint64 deviceId)> failure;
};

class FakeSightings final : public DeviceSightings {
 public:
  QCoro::Task<void> sawDevice(QString userId, qint64 deviceId) override {
    seen.append({deviceId, userId});
    if (fail) throw std::runtime_error("sighting store down");
    co_return;
  }
  QList<SealTarget> seen;
  bool fail = false;
};

// The bot's side of a seal, as the bot program outside the app writes it.
struct Bot {
  QString userId = QStringLiteral("0b1e7c4e-5a0e-4d3c-9a57-000000000b07");
  qint64 deviceId = 1;
  QByteArray signingSeed = randomBytes(32), agreementKey = randomBytes(32);

  IdentityKey identity() const {
    IdentityKey out{encodeKey(KeyKind::ed25519, ed25519PublicKey(signingSeed)),
                    encodeKey(KeyKind::x25519, x25519PublicKey(agreementKey)),
                    {}};
    out.signature = ed25519Sign(signingSeed, identitySigned(out.signingKey, out.agreementKey));
    return out;
  }

  // `sealedChannel` and `sealedVersion` go into the plaintext; the additional data binds the others.
  QByteArray seal(Device& to, const QByteArray& seed, const QString& channel, quint32 version,
                  std::optional<QString> sealedChannel = std::nullopt,
                  std::optional<quint32> sealedVersion = std::nullopt) {
    const IdentityKey recipient = await(to.keys.identity());
    const QByteArray ephemeral = randomBytes(32);
    const QByteArray weeklyRaw = decodeKey(KeyKind::x25519, to.weekly.classic.publicKey);
    Encapsulation kem =
        mlkem768Encapsulate(decodeKey(KeyKind::mlkem768, to.weekly.postQuantum.publicKey), randomBytes(32));
    const SecretBytes secret = hybridSecret(
        labels::botSealAgreement,
        {x25519(agreementKey, weeklyRaw), x25519(ephemeral, decodeKey(KeyKind::x25519, recipient.agreementKey)),
         x25519(ephemeral, weeklyRaw)},
        kem.sharedSecret);
    const QByteArray associated = sessionAssociatedData(identity(), userId, deviceId, recipient, to.userId, to.deviceId,
                                                        to.weekly.postQuantum.publicKey);
    const SecretBytes lock = hkdfSha256(secret, "ravok:botseal:payload:v1", 44, QByteArray(32, '\0'));
    const QByteArray plaintext =
        seed + botSealBinding(sealedChannel.value_or(channel), sealedVersion.value_or(version));
    const QByteArray box = aes256GcmSeal(associated + botSealBinding(channel, version), lock.view().mid(0, 32),
                                         lock.view().mid(32, 12), plaintext);
    const IdentityKey id = identity();
    return QByteArray(1, char(13)) + id.signingKey + id.agreementKey + id.signature +
           encodeKey(KeyKind::x25519, x25519PublicKey(ephemeral)) + uint32Bytes(to.weekly.classic.id) +
           uint32Bytes(to.weekly.postQuantum.id) + kem.ciphertext + box;
  }
};

inline const QString aliceId = QStringLiteral("0b1e7c4e-5a0e-4d3c-9a57-0a11ce000001");
inline const QString bobId = QStringLiteral("0b1e7c4e-5a0e-4d3c-9a57-00000000b0b0");
inline const QString carolId = QStringLiteral("0b1e7c4e-5a0e-4d3c-9a57-0000ca401000");

}  // namespace ravok::crypto::test
