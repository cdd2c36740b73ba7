#pragma once
// A device for the message-sync tests: the crypto tests' device (its own database, keys and
// sessions on the test's clock) with the pairwise facade, sender keys over the scope resolver (as
// the composition wires them) and the sender-key manager; and device lists the test sets.

#include <gtest/gtest.h>

#include <map>

#include "app/core/base/latch.h"
#include "app/core/crypto/session_fixture.h"
#include "app/service_sync_sources.h"
#include "core/keys/sender_key_manager.h"
#include "core/storage/outbox_queries.h"
#include "core/sync/message_scope.h"

namespace ravok::sync::test {

using ravok::test::await;

class FakeDeviceLists final : public crypto::DeviceLists {
 public:
  QCoro::Task<QList<qint64>> listDevices(QString userId) override {
    ++fetches;
    auto wait = gate.wait();
    co_await std::move(wait);
    if (failure) std::rethrow_exception(failure);
    co_return QList<qint64>(devices[userId]);
  }
  std::map<QString, QList<qint64>> devices;
  ravok::test::Latch gate{true};
  std::exception_ptr failure;  // every fetch fails with it while set
  int fetches = 0;
};

struct SyncDevice {
  SyncDevice(QString userId, qint64 deviceId, ravok::test::FakeClock& clock, crypto::test::FakeBundles& bundles,
             crypto::DeviceLists& lists)
      : device(userId, deviceId, clock),
        db(device.db),
        resolver(device.db),
        scopes(resolver),
        chat(device.db, bundles, device.sessions, sightings),
        senderKeys(device.db, device.signedIn, scopes, chat, device.random, clock),
        manager(device.signedIn, senderKeys, chat, lists, clock) {
    bundles.bundles[{userId, deviceId}] = device.bundle();
  }
  crypto::SealTarget target() const { return {device.deviceId, device.userId}; }

  // Runs `sql` on this device's database.
  void sql(const QString& sql) {
    auto body = [sql](storage::Connection& c) { c.executeScript(sql); };
    await(db.run(std::move(body)));
  }
  qint64 scalar(const QString& sql) {
    auto query = [sql](storage::Connection& c) {
      return c.selectFirst(sql, [](const storage::Row& r) { return r.value<qint64>(0); }).value_or(-1);
    };
    return await(db.run(std::move(query)));
  }

  crypto::test::Device device;
  storage::AppDatabase& db;
  crypto::test::FakeSightings sightings;
  MessageScopeResolver resolver;
  app::ResolverScopeKinds scopes;
  crypto::ChatCrypto chat;
  crypto::SenderKeyCrypto senderKeys;
  crypto::SenderKeyManager manager;
};

}  // namespace ravok::sync::test

#include "core/sync/outbox_manager.h"
#include "support/fake_socket.h"

namespace ravok::sync::test {

// Alice's outbox over a socket the test drives, on the fake clock.
class OutboxFixture : public ::testing::Test {
 protected:
  ~OutboxFixture() override { await(outbox.dispose()); }

  // A message row and an outbox row holding `wire`, as an enqueue leaves them.
  void queue(const QString& id, const QByteArray& wire, int status = 0, const QString& conversationId = "c1") {
    alice.sql(QStringLiteral("INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, "
                             "status) VALUES ('%1', '%2', '%3', 'text', 0, 1, %4);")
                  .arg(id, conversationId, crypto::test::aliceId)
                  .arg(status));
    auto body = [id, wire, conversationId](storage::Connection& c) {
      storage::enqueueOutbox(c, storage::OutboxCompanion::insert(id, conversationId, wire, "[]"));
    };
    await(alice.db.run(std::move(body)));
  }
  qint64 status(const QString& id) { return alice.scalar("SELECT status FROM messages WHERE id = '" + id + "'"); }
  // -1 when the row is gone.
  qint64 retryCount(const QString& id) {
    return alice.scalar("SELECT retry_count FROM outbox WHERE id = '" + id + "'");
  }
  bool queued(const QString& id) { return retryCount(id) >= 0; }
  // The ids of the frames written so far, in order ("message_id", or "client_msg_id" of a secret send).
  QStringList sentIds() {
    QStringList ids;
    for (const QJsonObject& frame : socket.frames()) {
      const QJsonObject payload = frame.value("payload").toObject();
      ids << (payload.contains("client_msg_id") ? payload.value("client_msg_id") : payload.value("message_id"))
                 .toString();
    }
    return ids;
  }
  static QByteArray directWire(const QString& userId = crypto::test::bobId) {
    return directWireJson({userId}, QByteArray("payload"), {{userId, 7, "Y2lwaGVy", 11}}, false).toUtf8();
  }

  ravok::test::FakeClock clock{1'700'000'000'000};
  crypto::test::FakeBundles bundles;
  FakeDeviceLists lists;
  SyncDevice alice{crypto::test::aliceId, 1, clock, bundles, lists};
  ServerClockAlign align{clock};
  ravok::test::FakeSocket socket{clock};
  OutboxManager outbox{alice.db, socket.ws, alice.chat, align, alice.manager, clock};
};

}  // namespace ravok::sync::test
