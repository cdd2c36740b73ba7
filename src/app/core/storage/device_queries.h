#pragma once
// Bookkeeping of devices: the device ids seen per user, the highest one seen, the conversations
// that predate this device, and the local store's flags. User ids are trimmed.

#include <QSet>
#include <QString>
#include <QStringList>

#include "core/storage/app_database.h"

namespace ravok::storage {

inline const QString kPendingDeviceBannerFlag = QStringLiteral("pending_device_banner");
inline const QString kBootstrapPredatesPendingFlag = QStringLiteral("bootstrap_predates_pending");

// Records the ids; the ones not known before.
QSet<qint64> learnDevices(Connection& db, const QString& userId, const QList<qint64>& deviceIds);
QSet<qint64> knownDevices(Connection& db, const QString& userId);
// 0 for a blank id or a user without a mark.
qint64 highestDeviceSeen(Connection& db, const QString& userId);
// Raises an existing mark only; true when it rose.
bool raiseHighestDeviceSeen(Connection& db, const QString& userId, qint64 deviceId);
// Creates or raises the mark; it never goes down.
void bumpHighestDeviceSeen(Connection& db, const QString& userId, qint64 deviceId);

void setFlag(Connection& db, const QString& key, bool on);
// Set only when its row holds exactly "1".
bool flag(Connection& db, const QString& key);
void setPendingDeviceBanner(Connection& db, bool on);
bool pendingDeviceBanner(Connection& db);
void setBootstrapPredatesPending(Connection& db, bool on);
bool bootstrapPredatesPending(Connection& db);

// Marks the trimmed, non-blank ids, all or none.
void markConversationsPredateDevice(Connection& db, const QStringList& conversationIds);
bool conversationPredatesDevice(Connection& db, const QString& conversationId);

}  // namespace ravok::storage
