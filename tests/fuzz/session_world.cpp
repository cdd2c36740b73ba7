/*
 * Builds two devices, brings them to the requested stage with real seal and open calls, and then
 * hashes our store once as a baseline. After that, attempt runs each opener on connection_ and
 * throws RollBack to undo its writes, so the baseline still fits the next input. A lasting change
 * to our store after construction would make that baseline stale. The peer's group messages come
 * from the peer's own database, whose sender key does move on between calls.
 */
#include "session_world.h"

#include <sqlite3.h>

#include <QCryptographicHash>

#include "fuzz_support.h"

namespace ravok::fuzz {

using namespace crypto;

class World::Scopes final : public ScopeKinds {
 public:
  QCoro::Task<std::optional<MessageScopeKind>> kindOf(QString scopeId) override {
    if (scopeId == groupId) co_return std::optional(MessageScopeKind::group);
    if (scopeId == secretChannelId) co_return std::optional(MessageScopeKind::secret);
    co_return std::nullopt;
  }
};

namespace {
// Thrown by attempt to leave its transaction. As a type of its own with no base, it can't be
// mistaken for a refusal or a store error.
struct RollBack {};
}  // namespace

World::World(Stage stage)
    : us_(std::make_unique<crypto::test::Device>(crypto::test::bobId, 1, clock_)),
      peer_(std::make_unique<crypto::test::Device>(crypto::test::aliceId, 2, clock_)),
      scopes_(std::make_unique<Scopes>()) {
  // Order matters: the sender-key objects below dereference the chats and scopes_, so those must
  // exist first.
  ourChat_ = std::make_unique<ChatCrypto>(us_->db, bundles_, us_->sessions, ourSightings_);
  peerChat_ = std::make_unique<ChatCrypto>(peer_->db, bundles_, peer_->sessions, peerSightings_);
  ourSenderKeys_ = std::make_unique<SenderKeyCrypto>(us_->db, us_->signedIn, *scopes_, *ourChat_, us_->random, clock_);
  peerSenderKeys_ =
      std::make_unique<SenderKeyCrypto>(peer_->db, peer_->signedIn, *scopes_, *peerChat_, peer_->random, clock_);

  self_ = us_->self();
  peer_->self();
  peer_->startTo(*us_, us_->bundle());
  if (stage == Stage::sessionsRunning) {
    // Both sides past the first message, and our copy of the peer's group key.
    const QByteArray first = *peer_->seal(*us_, "hello");
    us_->open(*peer_, first);
    const QByteArray reply = *us_->seal(*peer_, "hello back");
    peer_->open(*us_, reply);
    const GroupMessage group = peerGroupMessage("group hello", true);
    // The captures live in the closure, not in the coroutine's frame, so the closure needs a name
    // that outlasts the await.
    const auto open = [this, group]() -> QCoro::Task<QByteArray> {
      return ourSenderKeys_->open(groupDeliveryFromPeer(), group.message, QStringLiteral("m-setup"), group.handOut);
    };
    ravok::test::await(open());
  }

  // Comes after all setup writes, since the digest must describe the store as inputs will find it.
  connection_.open(us_->db.filePath());
  digest_ = storeDigest();
}

World& World::shared(Stage stage) {
  // One slot per stage, indexed by the enum's value; a third stage needs a larger array.
  static World* worlds[2] = {};
  World*& world = worlds[int(stage)];
  if (!world) world = new World(stage);  // kept for the process
  return *world;
}

Delivery World::fromPeer(const QByteArray& bytes, Door door) const {
  Delivery delivery = us_->from(*peer_, bytes, door);
  // What the relay's voice-key frame carries with every delivery by that door.
  delivery.channelId = voiceChannelId;
  delivery.keyVersion = voiceKeyVersion;
  return delivery;
}

ScopeDelivery World::groupDeliveryFromPeer() const {
  ScopeDelivery delivery;
  delivery.scopeKind = MessageScopeKind::group;
  delivery.scopeId = groupId;
  delivery.senderUserId = peer_->userId;
  delivery.senderDeviceId = peer_->deviceId;
  delivery.messageType = message_types::senderKeyMessage;
  return delivery;
}

World::GroupMessage World::peerGroupMessage(const QByteArray& payload, bool renew) {
  SenderIds ids;
  ids.userId = peer_->userId;
  ids.deviceId = peer_->deviceId;
  const QList<SealTarget> to{SealTarget{us_->deviceId, us_->userId}};
  // Captures by value because the closure is moved into the transaction. Without renew the target
  // list is empty and no hand-out is returned.
  auto body = [this, ids, payload, renew, to](storage::Connection& c) {
    return peerSenderKeys_->lock(c, ids, MessageScopeKind::group, groupId, payload, renew,
                                 renew ? to : QList<SealTarget>{});
  };
  const SenderKeyCrypto::Locked locked = ravok::test::await(peer_->db.transaction(std::move(body)));
  GroupMessage out{locked.message, std::nullopt};
  if (renew) out.handOut = *peer_->seal(*us_, locked.keyHandOut, PayloadKind::keyHandOut);
  return out;
}

// Fixed table and row order make equal stores hash equally. The zero byte after each value keeps
// "ab","c" apart from "a","bc", and the null marker keeps null apart from empty text. A table made
// WITHOUT ROWID would fail the query.
QByteArray World::storeDigest() {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  QStringList tables;
  connection_.forEach("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                      [&](const storage::Row& row) { tables << row.value<QString>(0); });
  for (const QString& table : tables) {
    hash.addData(table.toUtf8());
    connection_.forEach(
        storage::SqlText(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toStdString()),
        [&](const storage::Row& row) {
          for (int i = 0; i < row.columnCount(); ++i) {
            hash.addData(row.isNull(i) ? QByteArray("\0n", 2) : row.value<QByteArray>(i));
            hash.addData(QByteArray(1, '\0'));
          }
        });
  }
  return hash.result();
}

World::Outcome World::attempt(const std::function<QByteArray(storage::Connection&)>& open) {
  sqlite3* handle = connection_.handle();
  std::optional<Outcome> outcome;
  auto body = [&](storage::Connection& c) {
    // SQLite's counter isn't wound back by a rollback, so it is sampled per attempt. It also
    // counts writes that were undone or changed nothing, so on a refusal a moved counter only
    // prompts the slower digest comparison.
    const sqlite3_int64 before = sqlite3_total_changes64(handle);
    try {
      const QByteArray payload = open(c);
      outcome = Outcome::opened;
      FUZZ_CHECK(sqlite3_total_changes64(handle) != before, "an opened message left the store as it was");
      bool openedAgain = false;
      try {
        // Runs in the same transaction, so it sees what the first opening stored. The inner catch
        // keeps this expected refusal from turning the outcome into refused.
        open(c);
        openedAgain = true;
      } catch (const StrictCheckRefused& refused) {
        reached("again:" + refused.reason());
      }
      FUZZ_CHECK(!openedAgain, "a message opened twice");
    } catch (const StrictCheckRefused& refused) {
      outcome = Outcome::refused;
      reached(refused.reason());
      if (sqlite3_total_changes64(handle) != before) {
        FUZZ_CHECK(storeDigest() == digest_, "a refusal changed the store: " + refused.reason());
      }
    }
    throw RollBack{};
  };
  try {
    connection_.transaction(body);
  } catch (const RollBack&) {
  }
  FUZZ_CHECK(connection_.transactionDepth() == 0);
  return *outcome;
}

}  // namespace ravok::fuzz
