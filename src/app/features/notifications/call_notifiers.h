#pragma once
// The toasts that are not about messages. The call doorbell rings a toast while a one-to-one call
// rings in and the window is not focused (naming the caller, with their picture, when previews
// are on), and turns it into the missed-call toast (under the same
// id) when the caller gave up or it rang out; IncomingCallDoorbell follows the call holder's
// sessions for it. The missed-call notice tells of a call whose invitation could not be opened.
// The friend notifier tells of an incoming friend request while the window is not focused; every
// request shares one toast, so a newer one replaces the older.
//
// Main thread. Nothing here fails: drawing failures are the gateway's (one log line), and the
// doorbell's own failures leave the call alone.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/calls/call_session.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/roommedia/native_call_pieces.h"
#include "core/storage/app_database.h"
#include "core/sync/router_ports.h"
#include "features/notifications/notification_gateway.h"

namespace ravok::notifications {

class CallDoorbell {
 public:
  virtual ~CallDoorbell() = default;
  virtual QCoro::Task<void> show(QString callId, QString conversationId, QString peerUserId, bool video) = 0;
  virtual QCoro::Task<void> cancel(bool missed = false, bool video = false) = 0;
};

class NoopCallDoorbell final : public CallDoorbell {
 public:
  QCoro::Task<void> show(QString, QString, QString, bool) override { co_return; }
  QCoro::Task<void> cancel(bool, bool) override { co_return; }
};

class DesktopCallDoorbell final : public CallDoorbell {
 public:
  // `previewsOn`: the notification-previews setting (none: previews are on).
  DesktopCallDoorbell(NotificationGateway::Texts texts, storage::AppDatabase& database,
                      std::function<QCoro::Task<bool>()> previewsOn, NotificationGateway& gateway)
      : texts_(std::move(texts)), database_(database), gateway_(gateway), previewsOn_(std::move(previewsOn)) {}
  DesktopCallDoorbell(NotificationGateway::Texts texts, storage::AppDatabase& database, NotificationGateway& gateway)
      : DesktopCallDoorbell(std::move(texts), database, {}, gateway) {}

  // With previews on, the caller's name (from the face directory) over the kind of call, and the
  // caller's cached picture; with previews off, the kind of call and "Click to open Ravok" only.
  QCoro::Task<void> show(QString callId, QString conversationId, QString peerUserId, bool video) override;
  // Nothing without a ringing toast (a call that rang in a focused window leaves no missed call).
  QCoro::Task<void> cancel(bool missed = false, bool video = false) override;

 private:
  struct Ringing {
    quint32 id = 0;
    QString callId;
    QString conversationId;
  };
  NotificationGateway::Texts texts_;
  storage::AppDatabase& database_;
  NotificationGateway& gateway_;
  std::function<QCoro::Task<bool>()> previewsOn_;
  std::optional<Ringing> ringing_;
};

// Follows the call holder's sessions: ringing in begins the toast unless the window is focused,
// the end of the ringing takes it down or makes it the missed call.
class IncomingCallDoorbell {
 public:
  // `focused`: the window's confirmed state is focused.
  IncomingCallDoorbell(CallDoorbell& doorbell, std::function<QCoro::Task<bool>()> focused)
      : doorbell_(doorbell), focused_(std::move(focused)) {}
  ~IncomingCallDoorbell() { subscription_.cancel(); }

  // Handles `current` at once, then every session the stream brings.
  void bind(const roommedia::CallSessionStream& sessions, const calls::CallSession& current);
  // Stops following and takes the ringing toast down (not as missed).
  void dispose();

 private:
  // Shared with a focus check in flight, which may come back after the doorbell went.
  struct Ringing {
    bool ringing = false;
    // Raised by every change of the flag: a check that comes back to another turn draws nothing.
    quint64 turn = 0;
  };
  void follow(const calls::CallSession& session);
  static QCoro::Task<void> ringingBegan(CallDoorbell* doorbell, std::function<QCoro::Task<bool>()> focused,
                                        std::shared_ptr<Ringing> state, calls::CallSession session);

  CallDoorbell& doorbell_;
  std::function<QCoro::Task<bool>()> focused_;
  Subscription subscription_;
  std::shared_ptr<Ringing> state_ = std::make_shared<Ringing>();
};

class DesktopMissedCallNotice final : public roommedia::MissedCallNotice {
 public:
  DesktopMissedCallNotice(NotificationGateway::Texts texts, NotificationGateway& gateway)
      : texts_(std::move(texts)), gateway_(gateway) {}
  // An invitation this device could not open: "Missed call"; nothing without a call id.
  void unknownCaller(const QString& callId, const QString& conversationId) override;

 private:
  NotificationGateway::Texts texts_;
  NotificationGateway& gateway_;
};

class NoopFriendNotifier final : public sync::FriendNotifier {
 public:
  QCoro::Task<void> showIncomingRequest(QString, std::optional<QString>) override { co_return; }
};

class DesktopFriendNotifier final : public sync::FriendNotifier {
 public:
  DesktopFriendNotifier(NotificationGateway::Texts texts, std::function<QCoro::Task<bool>()> focused,
                        storage::AppDatabase& database, NotificationGateway& gateway)
      : texts_(std::move(texts)), focused_(std::move(focused)), database_(database), gateway_(gateway) {}

  // Named from the face directory (the given username when none is stored); nothing while the
  // window is focused.
  QCoro::Task<void> showIncomingRequest(QString userId, std::optional<QString> username) override;

 private:
  NotificationGateway::Texts texts_;
  std::function<QCoro::Task<bool>()> focused_;
  storage::AppDatabase& database_;
  NotificationGateway& gateway_;
};

}  // namespace ravok::notifications
