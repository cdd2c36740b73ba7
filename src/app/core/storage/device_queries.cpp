#include "core/storage/device_queries.h"

namespace ravok::storage {

QSet<qint64> learnDevices(Connection& db, const QString& userId, const QList<qint64>& deviceIds) {
  const QString user = userId.trimmed();
  QSet<qint64> added;
  for (const qint64 deviceId : deviceIds) {
    db.execute("INSERT OR IGNORE INTO known_devices (user_id, device_id) VALUES (?, ?)", user, deviceId);
    if (db.changes() > 0) added.insert(deviceId);
  }
  return added;
}

QSet<qint64> knownDevices(Connection& db, const QString& userId) {
  QSet<qint64> ids;
  db.forEach(
      "SELECT device_id FROM known_devices WHERE user_id = ?", [&](const Row& r) { ids.insert(r.value<qint64>(0)); },
      userId.trimmed());
  return ids;
}

qint64 highestDeviceSeen(Connection& db, const QString& userId) {
  const QString user = userId.trimmed();
  if (user.isEmpty()) return 0;
  return db
      .selectFirst(
          "SELECT highest FROM device_high_water WHERE user_id = ?", [](const Row& r) { return r.value<qint64>(0); },
          user)
      .value_or(0);
}

bool raiseHighestDeviceSeen(Connection& db, const QString& userId, qint64 deviceId) {
  db.execute("UPDATE device_high_water SET highest = ? WHERE user_id = ? AND highest < ?", deviceId, userId.trimmed(),
             deviceId);
  return db.changes() > 0;
}

void bumpHighestDeviceSeen(Connection& db, const QString& userId, qint64 deviceId) {
  const QString user = userId.trimmed();
  if (user.isEmpty()) return;
  db.execute(
      "INSERT INTO device_high_water (user_id, highest) VALUES (?, ?) "
      "ON CONFLICT(user_id) DO UPDATE SET highest = MAX(highest, excluded.highest)",
      user, deviceId);
}

void setFlag(Connection& db, const QString& key, bool on) {
  if (on) {
    db.execute("INSERT INTO app_flags (key, value) VALUES (?, '1') ON CONFLICT(key) DO UPDATE SET value = '1'", key);
  } else {
    db.execute("DELETE FROM app_flags WHERE key = ?", key);
  }
}

bool flag(Connection& db, const QString& key) {
  return db.selectFirst(
             "SELECT value FROM app_flags WHERE key = ?", [](const Row& r) { return r.value<QString>(0); }, key) ==
         QStringLiteral("1");
}

void setPendingDeviceBanner(Connection& db, bool on) { setFlag(db, kPendingDeviceBannerFlag, on); }
bool pendingDeviceBanner(Connection& db) { return flag(db, kPendingDeviceBannerFlag); }
void setBootstrapPredatesPending(Connection& db, bool on) { setFlag(db, kBootstrapPredatesPendingFlag, on); }
bool bootstrapPredatesPending(Connection& db) { return flag(db, kBootstrapPredatesPendingFlag); }

void markConversationsPredateDevice(Connection& db, const QStringList& conversationIds) {
  QStringList ids;
  for (const QString& id : conversationIds) {
    const QString trimmed = id.trimmed();
    if (!trimmed.isEmpty()) ids << trimmed;
  }
  if (ids.isEmpty()) return;
  db.transaction([&](Connection& c) {
    for (const QString& id : ids)
      c.execute("INSERT OR IGNORE INTO predate_conversations (conversation_id) VALUES (?)", id);
  });
}

bool conversationPredatesDevice(Connection& db, const QString& conversationId) {
  const QString id = conversationId.trimmed();
  if (id.isEmpty()) return false;
  return db
      .selectFirst(
          "SELECT 1 FROM predate_conversations WHERE conversation_id = ?", [](const Row&) { return true; }, id)
      .has_value();
}

}  // namespace ravok::storage
