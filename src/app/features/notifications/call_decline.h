#pragma once
// Declining a call from its ringing notification while no app runs (phone builds): the native side
// starts a fresh engine at this entry, which declines the call at the service and says "done" on
// "ravok/notification_decline". Nothing on this desktop starts it.
//
// Main thread of that engine. Never fails: a failed decline is one log line, and "done" goes out
// in every case.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/method_channel.h"
#include "core/session/local_data_eraser.h"

namespace ravok::notifications {

inline const QString kNotificationDeclineChannel = QStringLiteral("ravok/notification_decline");

struct DeclineEntry {
  // CallsApi.decline over a session store and HTTP client of the entry's own, whose refused refresh
  // erases as the running app would (refusalOutsideApp).
  std::function<QCoro::Task<void>(QString callId, QString callerId, QString conversationId)> decline;
  // None: the entry's end of "ravok/notification_decline" on the process's bus.
  std::optional<MethodChannel> channel;
};

// `args`: [call id, conversation id, caller id]; fails when the list is shorter or the request fails.
QCoro::Task<void> declineFromNotification(QStringList args, const DeclineEntry& entry);

// The entry: the decline, a failure logged "decline from the ring failed: <error>", then "done".
QCoro::Task<void> notificationDeclineMain(QStringList args, DeclineEntry entry);

// What a refused token refresh does outside the app: the database opened with an eraser over it,
// the refusal applied (everything erased on "DEVICE_REVOKED", else the shown notifications), the
// database closed also after a failure.
QCoro::Task<void> refusalOutsideApp(std::optional<QString> code,
                                    std::function<QCoro::Task<session::LocalDataEraser*>()> openEraser,
                                    std::function<QCoro::Task<void>()> closeDatabase);

}  // namespace ravok::notifications
