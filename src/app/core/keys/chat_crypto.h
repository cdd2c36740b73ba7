#pragma once
// What the rest of the app calls to seal a payload for a set of devices and to open a pairwise
// delivery. Sealing is all or nothing across the targets: every attempt seals for all of them in
// one transaction, and targets without a session get one from a key bundle that is fetched between
// attempts, outside any transaction.

#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/base/log.h"
#include "core/keys/keys_log.h"
#include "core/keys/ratchet_sessions.h"

namespace ravok::crypto {

// A peer device whose identity differs from the one pinned for it.
class KeyPinRefused : public StrictCheckRefused {
 public:
  KeyPinRefused(QString userId, qint64 deviceId)
      : StrictCheckRefused(QStringLiteral("pin")),
        userId_(std::move(userId)),
        deviceId_(deviceId),
        text_(QStringLiteral("KeyPinRefused(%1 device %2)").arg(userId_).arg(deviceId_).toStdString()) {}
  const QString& userId() const { return userId_; }
  qint64 deviceId() const { return deviceId_; }
  QString toString() const { return QString::fromStdString(text_); }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  QString userId_;
  qint64 deviceId_;
  std::string text_;
};

// Where key bundles come from (the key API of the service).
class BundleSource {
 public:
  virtual ~BundleSource() = default;
  virtual QCoro::Task<KeyBundle> fetchBundle(QString userId, qint64 deviceId) = 0;
};

// Told of every device whose pairwise message opened.
class DeviceSightings {
 public:
  virtual ~DeviceSightings() = default;
  virtual QCoro::Task<void> sawDevice(QString userId, qint64 deviceId) = 0;
};

struct SealTarget {
  qint64 deviceId = 0;
  QString userId;
  bool operator==(const SealTarget&) const = default;
};

struct SealedFor {
  QByteArray ciphertext;
  qint64 deviceId = 0;
  int msgType = 0;  // the first ciphertext byte: 10 or 11
  QString userId;
};

// Seals a payload for targets inside the running attempt; results in target order.
using SealFunction = std::function<QList<SealedFor>(const QList<SealTarget>&, PayloadKind, const QByteArray&)>;

class ChatCrypto {
 public:
  static constexpr int maxAttempts = 3;

  ChatCrypto(storage::AppDatabase& database, BundleSource& bundles, RatchetSessions& sessions,
             DeviceSightings& sightings);

  // Runs `body(Connection&, SealFunction&) -> T` in one transaction per attempt, at most three;
  // T is what the body returns (not void). The body may seal more than once.
  template <typename T, typename Body>
  QCoro::Task<T> sealing(Body body);

  // Seals once and hands the results to `then(Connection&, QList<SealedFor>) -> T`, inside the
  // same transaction.
  template <typename T, typename Then>
  QCoro::Task<T> seal(QList<SealTarget> targets, PayloadKind kind, QByteArray payload, Then then);

  struct Encrypted {
    QByteArray ciphertext;
    int msgType = 0;
  };
  QCoro::Task<Encrypted> encryptBytes(QString userId, qint64 deviceId, PayloadKind kind, QByteArray payload);

  // The opened payload; KeyPinRefused for a sender whose identity differs from its pin.
  QCoro::Task<QByteArray> decryptToBytes(Delivery delivery, QByteArray bytes);
  // The same inside a running transaction, for a caller that opens as part of its own body; it
  // must record the sighting itself once the transaction has committed (sawDevice below).
  QByteArray decryptToBytes(storage::Connection& db, const OwnDevice* self, const Delivery& delivery, ByteView bytes);
  // Records the sighting of an opened delivery's sender; errors are written and dropped.
  QCoro::Task<void> sawDevice(Delivery delivery);

  QCoro::Task<void> retireSessionsOutside(QString userId, QList<qint64> deviceIds);

  RatchetSessions& sessions() { return sessions_; }

 private:
  using Bundles = std::map<std::pair<QString, qint64>, KeyBundle>;
  // Thrown inside an attempt that met targets without a session and without a fetched bundle.
  struct BundlesNeeded {
    QList<SealTarget> targets;
  };

  QList<SealedFor> sealIn(storage::Connection& db, const OwnDevice* self, const Bundles& bundles,
                          const QList<SealTarget>& targets, PayloadKind kind, const QByteArray& payload);
  std::optional<QByteArray> sealOverNewSession(storage::Connection& db, const OwnDevice* self, const Bundles& bundles,
                                               const SealTarget& target, PayloadKind kind, const QByteArray& payload);
  QCoro::Task<void> fetchBundles(std::shared_ptr<Bundles> bundles, QList<SealTarget> targets);

  storage::AppDatabase& database_;
  BundleSource& bundles_;
  RatchetSessions& sessions_;
  DeviceSightings& sightings_;
};

// --- templates ---

template <typename T, typename Body>
QCoro::Task<T> ChatCrypto::sealing(Body body) {
  static_assert(!std::is_void_v<T>, "a sealing body returns a value");
  auto bundles = std::make_shared<Bundles>();
  std::shared_ptr<const OwnDevice> self;
  for (int attempt = 1;; ++attempt) {
    auto attemptBody = [this, body, bundles, self](storage::Connection& db) -> T {
      SealFunction seal = [&](const QList<SealTarget>& targets, PayloadKind kind, const QByteArray& payload) {
        return sealIn(db, self.get(), *bundles, targets, kind, payload);
      };
      return body(db, seal);
    };
    std::optional<QList<SealTarget>> needy;
    std::optional<T> result;
    try {
      result.emplace(co_await database_.rerunnableTransaction(std::move(attemptBody)));
    } catch (const BundlesNeeded& needed) {
      needy = needed.targets;
    }
    if (result) co_return std::move(*result);
    if (attempt == maxAttempts) {
      QStringList names;
      for (const SealTarget& target : *needy) names << QStringLiteral("%1/%2").arg(target.userId).arg(target.deviceId);
      throw StateError("no ratchet session to seal for " + names.join(QStringLiteral(", ")));
    }
    co_await fetchBundles(bundles, *needy);
    if (!self) self = co_await sessions_.ownDevice();
  }
}

template <typename T, typename Then>
QCoro::Task<T> ChatCrypto::seal(QList<SealTarget> targets, PayloadKind kind, QByteArray payload, Then then) {
  auto body = [targets, kind, payload, then](storage::Connection& db, SealFunction& sealFor) -> T {
    return then(db, sealFor(targets, kind, payload));
  };
  co_return co_await sealing<T>(std::move(body));
}

}  // namespace ravok::crypto
