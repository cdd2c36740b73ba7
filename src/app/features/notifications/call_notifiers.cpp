/*
 * Draws the toasts for ringing calls, missed calls and friend requests. A call session first
 * reaches the follower, which reacts to changes of the ringing flag alone and starts show or
 * cancel on the doorbell as detached tasks. These tasks overlap, so each side keeps a mark of the
 * current ringing, a turn number in the follower and a call id in the doorbell, and looks at it
 * again after waiting. Names come from the face directory, and a failed read only costs the name.
 */
#include "features/notifications/call_notifiers.h"

#include <exception>

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/media/face_kind.h"
#include "core/storage/face_directory_store.h"
#include "features/notifications/notification_texts.h"
#include "features/notifications/toast_payload.h"

namespace ravok::notifications {

namespace {

// The label the face directory gives the user; none when it holds no names for them.
QCoro::Task<std::optional<QString>> storedNameOf(storage::AppDatabase& database, QString userId) {
  storage::FaceNames face;
  try {
    auto read = [userId](storage::Connection& c) {
      // A user the directory does not know comes back as a default FaceNames, which the check for
      // two missing names below turns into none.
      return storage::faceDirectoryNames(c, QStringLiteral("user"), {userId}).value(userId);
    };
    face = co_await database.run(std::move(read));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!face.displayName && !face.username) co_return std::nullopt;
  co_return identity::resolveUserName(face.displayName, userId, face.username);
}

}  // namespace

QCoro::Task<void> DesktopCallDoorbell::show(QString callId, QString conversationId, QString peerUserId, bool video) {
  // Set before the first wait, so that a cancel arriving while the setting, name or picture is
  // read finds this ringing and can end it.
  ringing_ = Ringing{notificationId(callId), callId, conversationId};
  bool previews = true;
  if (previewsOn_) {
    try {
      previews = co_await previewsOn_();
    } catch (const std::exception&) {
      previews = false;  // the caller stays unnamed rather than shown against the user's choice
    }
  }
  std::optional<QString> caller;
  std::optional<QString> picture;
  if (previews && !peerUserId.isEmpty()) {
    caller = co_await storedNameOf(database_, peerUserId);
    picture = co_await notificationPicturePath(database_, network::FaceKind::user, peerUserId);
  }
  // Ended meanwhile: the take-down has run already, and drawing now would leave a toast behind.
  if (!ringing_ || ringing_->callId != callId) co_return;
  const l10n::AppLocalizations texts = texts_();
  const QString kind = roommedia::incomingRingTitle(texts, video);
  // The kind of call moves with the name. With a caller it goes first and the name last; without
  // one the click text goes first and the kind takes the name's place.
  if (caller) {
    co_await gateway_.showDesktopCall(kind, callId, ToastPayloadCodec::call(callId), picture, *caller);
  } else {
    co_await gateway_.showDesktopCall(texts.text("callMissedBodyDesktop"), callId, ToastPayloadCodec::call(callId),
                                      picture, kind);
  }
}

QCoro::Task<void> DesktopCallDoorbell::cancel(bool missed, bool video) {
  if (!ringing_) co_return;
  // Emptied before any wait: a second cancel returns at once, and a show still in flight sees that
  // its call is gone.
  const Ringing rang = *std::exchange(ringing_, std::nullopt);
  if (!missed) {
    co_await gateway_.cancelCall(rang.callId);
    co_return;
  }
  const l10n::AppLocalizations texts = texts_();
  co_await gateway_.showDesktopMissedCall(texts.text("callMissedBodyDesktop"), rang.callId, rang.conversationId,
                                          roommedia::missedCallTitle(texts, video));
}

void IncomingCallDoorbell::bind(const roommedia::CallSessionStream& sessions, const calls::CallSession& current) {
  subscription_.cancel();
  // The old subscription goes first, so a second bind never follows two streams. The current
  // session is handled before subscribing because a call may already be ringing.
  follow(current);
  subscription_ = sessions([this](const calls::CallSession& session) { follow(session); });
}

void IncomingCallDoorbell::dispose() {
  subscription_.cancel();
  // A focus check still in flight holds the old turn and will draw nothing after this.
  ++state_->turn;
  state_->ringing = false;
  runDetached(QStringLiteral("taking the ringing toast down"), doorbell_.cancel(false, false));
}

void IncomingCallDoorbell::follow(const calls::CallSession& session) {
  const bool ringing = session.state == calls::CallState::incomingRinging;
  // Only a change of the flag counts. Further sessions of the same ringing, or sessions while
  // nothing rings, neither redraw nor cancel.
  if (ringing == state_->ringing) return;
  state_->ringing = ringing;
  ++state_->turn;
  if (ringing) {
    runDetached(QStringLiteral("the ringing toast"), ringingBegan(&doorbell_, focused_, state_, session));
    return;
  }
  // Ringing that ends in any other state, or ended for another reason, is not missed, and its
  // toast is just taken down.
  const bool missed =
      session.state == calls::CallState::ended &&
      (session.endReason == calls::CallEndReason::ringTimeout || session.endReason == calls::CallEndReason::hungUp);
  runDetached(QStringLiteral("the end of the ringing toast"), doorbell_.cancel(missed, session.video));
}

QCoro::Task<void> IncomingCallDoorbell::ringingBegan(CallDoorbell* doorbell, std::function<QCoro::Task<bool>()> focused,
                                                     std::shared_ptr<Ringing> state, calls::CallSession session) {
  // Read before the first wait, so it names the ringing that began this task. If that is turn 1,
  // its end makes 2 and a new ringing 3; the first check comes back with 1 against 3 and stops.
  const quint64 turn = state->turn;
  bool inFront = false;
  if (focused) inFront = co_await focused();
  // Still this ringing once focus is known (the registry's doorbell lives as long as the app).
  if (inFront || turn != state->turn || !state->ringing) co_return;
  // Missing ids become empty strings; an empty peer id makes the desktop doorbell leave the caller
  // unnamed.
  QString callId = session.callId.value_or(QString());
  QString conversationId = session.conversationId.value_or(QString());
  QString peerUserId = session.peerUserId.value_or(QString());
  co_await doorbell->show(std::move(callId), std::move(conversationId), std::move(peerUserId), session.video);
}

void DesktopMissedCallNotice::unknownCaller(const QString& callId, const QString& conversationId) {
  if (callId.isEmpty()) return;
  const l10n::AppLocalizations texts = texts_();
  runDetached(QStringLiteral("the missed-call toast"),
              gateway_.showDesktopMissedCall(texts.text("callMissedBodyDesktop"), callId, conversationId,
                                             texts.text("callMissedTitle")));
}

QCoro::Task<void> DesktopFriendNotifier::showIncomingRequest(QString userId, std::optional<QString> username) {
  bool focused = false;
  // Without a focus check the window counts as not focused, and the request is shown.
  if (focused_) focused = co_await focused_();
  if (focused) co_return;
  storage::FaceNames face;
  try {
    auto read = [userId](storage::Connection& c) {
      return storage::faceDirectoryNames(c, QStringLiteral("user"), {userId}).value(userId);
    };
    face = co_await database_.run(std::move(read));
  } catch (const std::exception&) {
    face = {};
  }
  // A stored username wins over the one that came with the request, which only fills the gap.
  const QString name = identity::resolveUserName(face.displayName, userId, face.username ? face.username : username);
  const std::optional<QString> picture = co_await notificationPicturePath(database_, network::FaceKind::user, userId);
  co_await gateway_.showDesktopFriend(friendPushActionPhrase(texts_(), FriendPushKind::request), picture, name);
}

}  // namespace ravok::notifications
