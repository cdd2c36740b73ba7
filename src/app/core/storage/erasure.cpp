/*
 * Removes stored rows at three levels: the whole local account, one scope's group keys, and state
 * past its age limit. The full erasure and the sweep are coroutines on the database, while the
 * scope removal and the sweep's statements work on a connection the caller already holds. The
 * deletes run inside transactions, so a failure leaves no half-emptied set of tables.
 */
#include "core/storage/erasure.h"

#include "core/storage/schema.h"
#include "core/storage/tables.h"

namespace ravok::storage {

const QStringList& erasedRawTables() {
  static const QStringList tables{
      QStringLiteral("device_high_water"),
      QStringLiteral("known_devices"),
      QStringLiteral("predate_conversations"),
      QStringLiteral("app_flags"),
      QStringLiteral("server_channels"),
      QStringLiteral("secret_channel_unread"),
      QStringLiteral("consumed_messages"),
      QStringLiteral("held_changes"),
      QStringLiteral("server_roles"),
      QStringLiteral("servers"),
      QStringLiteral("avatar_cache"),
      QStringLiteral("face_directory"),
      QStringLiteral("ratchet_sessions"),
      QStringLiteral("skipped_message_keys"),
      QStringLiteral("weekly_prekeys"),
      QStringLiteral("one_time_prekeys"),
      QStringLiteral("key_pins"),
      QStringLiteral("sender_keys"),
      QStringLiteral("sender_key_handed_to"),
      QStringLiteral("parked_messages"),
      QStringLiteral("opened_bot_seals"),
      QStringLiteral("opened_first_messages"),
      QStringLiteral("blocked_users"),
  };
  return tables;
}

QCoro::Task<void> wipeLocalData(AppDatabase& database, DevicePrekeys prekeys) {
  static const QStringList kDevicePrekeyTables{QStringLiteral("weekly_prekeys"), QStringLiteral("one_time_prekeys")};
  auto body = [prekeys](Connection& c) {
    for (const TableInfo* table : generatedTables()) {
      const QString name = QString::fromUtf8(table->name);
      c.execute(QStringLiteral("DELETE FROM ") + schema::quoteIdentifier(name));
      // A generated table that was already empty sends no notification; the raw tables below are
      // emptied without one from here.
      if (c.changes() > 0) c.notify(name, UpdateKind::Delete);
    }
    for (const QString& name : erasedRawTables()) {
      // With keep, only these two tables are passed over; the other listed ones are still emptied.
      if (prekeys == DevicePrekeys::keep && kDevicePrekeyTables.contains(name)) continue;
      c.execute(QStringLiteral("DELETE FROM ") + schema::quoteIdentifier(name));
    }
  };
  co_await database.transaction(std::move(body));
  // Reached only once the transaction has succeeded, since a failure leaves through the co_await
  // above.
  database.raiseErasureCount();
}

void deleteScopeKeys(Connection& db, const QString& scopeId) {
  db.transaction([&](Connection& c) {
    c.execute("DELETE FROM sender_keys WHERE scope_id = ?", scopeId);
    c.execute("DELETE FROM sender_key_handed_to WHERE scope_id = ?", scopeId);
    c.execute("DELETE FROM skipped_message_keys WHERE scope_id = ?", scopeId);
    c.execute("DELETE FROM parked_messages WHERE scope_id = ?", scopeId);
  });
}

void sweepExpiredState(Connection& db, qint64 nowMs) {
  // At nowMs 5,000,000,000 the two cut-offs are 2,408,000,000 and 1,803,200,000. The comparisons
  // are strict, so a row stamped exactly at its cut-off stays.
  const qint64 cutOff = nowMs - kSweepCutOffMs;
  const qint64 openedCutOff = nowMs - kOpenedRecordCutOffMs;
  db.rerunnableTransaction([&](Connection& c) {
    c.execute("DELETE FROM skipped_message_keys WHERE kept_at < ?", cutOff);
    // Where replaced_at is NULL the comparison is not true, so such a key stays whatever its age;
    // the same holds for weekly_prekeys below.
    c.execute("DELETE FROM sender_keys WHERE replaced_at < ?", cutOff);
    c.execute("DELETE FROM ratchet_sessions WHERE active = 0 AND last_used_at < ?", cutOff);
    // Runs before the deletes of opened records, so a record whose prekey goes here can go in the
    // same sweep.
    c.execute("DELETE FROM weekly_prekeys WHERE replaced_at < ?", cutOff);
    c.execute("DELETE FROM parked_messages WHERE parked_at < ?", cutOff);
    c.execute("DELETE FROM held_changes WHERE held_at < ?", cutOff);
    // A record of an opened message stays while the prekey it was opened with exists.
    c.execute(
        "DELETE FROM opened_first_messages WHERE opened_at < ? AND NOT EXISTS (SELECT 1 FROM weekly_prekeys w "
        "WHERE w.kind = 'classic' AND w.id = opened_first_messages.weekly_prekey_id)",
        openedCutOff);
    c.execute(
        "DELETE FROM opened_bot_seals WHERE opened_at < ? AND NOT EXISTS (SELECT 1 FROM weekly_prekeys w "
        "WHERE w.kind = 'classic' AND w.id = opened_bot_seals.weekly_prekey_id)",
        openedCutOff);
  });
}

QCoro::Task<void> sweepSavedState(AppDatabase& database) {
  // The cut-offs come from the time the sweep starts, not from each rerun.
  auto sweep = [](Connection& c) { sweepExpiredState(c, c.nowMs()); };
  co_await database.run(std::move(sweep));
  // Waits for the sweep, so the checkpoint comes after its deletes.
  co_await database.checkpoint();
}

}  // namespace ravok::storage
