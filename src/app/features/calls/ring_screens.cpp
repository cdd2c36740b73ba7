/*
 * Drives the two ringing screens from the bloc's state: each view model's follow runs on every
 * stateChanged, refreshes QML and reacts to the call's state. Connecting or active goes to
 * exit_.handOver, ended goes to onEnded, which shows the notice or toast and then leaves. Buttons
 * only add events to the bloc, so their effect comes back through follow. Both models run follow
 * once in the constructor, which handles a call that has already moved on when the screen opens.
 */
#include "features/calls/ring_screens.h"

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/roommedia/native_call_pieces.h"
#include "features/calls/call_screen_rules.h"
#include "features/calls/call_video.h"

namespace ravok::callscreens {

using calls::CallEndReason;
using calls::CallState;

QVariantMap cornerTileOf(calls::CallPicture kind, const QVariant& video, const QString& userId, const QString& name,
                         bool mirrored, const QString& refusal, bool tappable, const l10n::AppLocalizations& texts,
                         std::optional<double> aspect) {
  // Own pictures are labelled with the "callYou" text, so for them the name may be empty, as the
  // outgoing screen passes it.
  const bool self = kind == calls::CallPicture::yourFace || kind == calls::CallPicture::yourScreen;
  const bool screen = kind == calls::CallPicture::theirScreen || kind == calls::CallPicture::yourScreen;
  return {{QStringLiteral("kind"), pictureName(kind)},
          {QStringLiteral("key"), callCornerTileKey(kind)},
          {QStringLiteral("video"), video},
          {QStringLiteral("hasVideo"), video.isValid()},
          {QStringLiteral("screen"), screen},
          {QStringLiteral("self"), self},
          {QStringLiteral("aspect"), aspect ? QVariant(*aspect) : QVariant()},
          {QStringLiteral("userId"), userId},
          {QStringLiteral("name"), name},
          {QStringLiteral("label"), self ? texts.text("callYou") : name},
          {QStringLiteral("mirrored"), mirrored},
          {QStringLiteral("refusal"), refusal},
          {QStringLiteral("tappable"), tappable},
          {QStringLiteral("size"), calls::callCornerTileSize(kind, true).value_or(QSizeF())}};
}

std::optional<QString> outgoingEndToast(const l10n::AppLocalizations& texts, const CallBlocState& state) {
  // The specific failure text wins, and the fallback is used only when the state yields none.
  const auto failureOr = [&](const char* fallback) {
    return std::optional<QString>(callFailureText(texts, state).value_or(texts.text(fallback)));
  };
  switch (state.session.endReason) {
    case CallEndReason::declined:
      return texts.text("callDeclinedToast");
    case CallEndReason::busy:
      return texts.text("callBusyToast");
    case CallEndReason::ringTimeout:
      return texts.text("callNoAnswerToast");
    case CallEndReason::networkLost:
      return failureOr("callFailureNetworkLost");
    case CallEndReason::connectFailed:
      return failureOr("callCouldNotConnect");
    case CallEndReason::unreachable:
      return failureOr("callFailureUnreachable");
    case CallEndReason::refused:
      return failureOr("callFailureRefused");
    case CallEndReason::micDenied:
      // No toast here, because onEnded shows the microphone notice for this end.
      return std::nullopt;
    case CallEndReason::none:
    case CallEndReason::cancelled:
    case CallEndReason::hungUp:
      // A failure that came with such an end (a cancel that could not be sent) is still said.
      return callFailureText(texts, state);
  }
  return std::nullopt;
}

std::optional<QString> incomingEndToast(const l10n::AppLocalizations& texts, const CallBlocState& state) {
  // The microphone test comes first so that a failure text cannot add a toast to the notice
  // onEnded shows.
  if (state.session.endReason == CallEndReason::micDenied) return std::nullopt;
  if (state.session.endReason == CallEndReason::connectFailed)
    return callFailureText(texts, state).value_or(texts.text("callCouldNotConnect"));
  // A decline that could not be sent is said too.
  return callFailureText(texts, state);
}

// --- incoming ---

IncomingCallViewModel::IncomingCallViewModel(CallScreenEnv env, QObject* parent)
    : QObject(parent), env_(std::move(env)), exit_(env_, this) {
  connect(env_.bloc, &CallBloc::stateChanged, this, &IncomingCallViewModel::follow);
  if (env_.translations)
    connect(env_.translations, &l10n::Translations::changed, this, &IncomingCallViewModel::changed);
  QPointer<IncomingCallViewModel> self(this);
  // The zero delay puts the name lookup off until control is back in the event loop, after
  // construction. The timer may fire once the model is gone, hence the weak pointer.
  firstFrame_ = env_.clock->singleShot(Millis(0), [self] {
    if (self) runDetached(QStringLiteral("looking up the caller's name"), self->resolveCallerName());
  });
  lastState_ = CallState::idle;
  follow();
}

QString IncomingCallViewModel::title() const { return roommedia::incomingRingTitle(env_.texts(), video()); }

QString IncomingCallViewModel::name() const {
  const CallBlocState& s = env_.bloc->state();
  if (s.peerDisplayName) return *s.peerDisplayName;
  if (!peerUserId().isEmpty()) return identity::shortUserLabel(peerUserId());
  // Covers a session that no longer names its peer: follow stored this earlier, so the title does
  // not fall back to the unknown caller.
  if (!rememberedCaller_.isEmpty()) return rememberedCaller_;
  return env_.texts().text("callUnknownCaller");
}

void IncomingCallViewModel::accept() { env_.bloc->add(CallAcceptIncoming{}); }
void IncomingCallViewModel::decline() { env_.bloc->add(CallDeclineIncoming{false}); }

void IncomingCallViewModel::follow() {
  const CallBlocState& s = env_.bloc->state();
  // Only a new state or a new name counts. Other bloc changes stop below, so they neither refresh
  // QML nor start the hand-over again.
  const bool moved = s.session.state != lastState_ || s.peerDisplayName != lastName_;
  lastState_ = s.session.state;
  lastName_ = s.peerDisplayName;
  if (!moved) return;
  const QString caller = s.peerDisplayName.value_or(s.session.peerUserId.value_or(QString()));
  // An empty value never overwrites the remembered caller, since it is needed just when the
  // session has lost its peer.
  if (!caller.isEmpty()) rememberedCaller_ = caller;
  emit changed();
  switch (s.session.state) {
    case CallState::connecting:
    case CallState::active:
      // onEnded is only passed along as a callback here; the connecting call itself raises no
      // toast.
      exit_.handOver([this] { runDetached(QStringLiteral("leaving the incoming call"), onEnded()); });
      return;
    case CallState::ended:
      runDetached(QStringLiteral("leaving the incoming call"), onEnded());
      return;
    default:
      return;
  }
}

// Looks for a name in two steps, the caller's face name and then the conversation's name. A found
// name goes to the bloc as an event and reaches the screen through follow like any other name
// change.
QCoro::Task<void> IncomingCallViewModel::resolveCallerName() {
  // A copy, because the bloc's state can change while the lookups below are suspended.
  const CallBlocState s = env_.bloc->state();
  if (s.peerDisplayName || !env_.names) co_return;
  const QString userId = s.session.peerUserId.value_or(QString());
  if (userId.isEmpty()) co_return;
  QPointer<IncomingCallViewModel> self(this);
  try {
    const std::optional<QString> face = co_await env_.names->faceName(userId);
    // The screen can close during the wait, so self is tested before env_ or any other member is
    // touched.
    if (!self) co_return;
    if (face) {
      env_.bloc->add(CallSetPeerDisplayName{*face});
      co_return;
    }
    const QString conversationId = s.session.conversationId.value_or(QString());
    if (conversationId.isEmpty()) co_return;
    const std::optional<QString> participant = co_await env_.names->conversationName(conversationId);
    // A name of nothing but spaces is dropped, which leaves the short label in place.
    if (self && participant && !participant->trimmed().isEmpty())
      env_.bloc->add(CallSetPeerDisplayName{participant->trimmed()});
  } catch (...) {
    // The screen keeps the short label.
  }
}

QCoro::Task<void> IncomingCallViewModel::onEnded() {
  // Both the ended state and the hand-over callback can lead here. The exchange lets only the
  // first run through, so there is one toast and one leave.
  if (std::exchange(endHandled_, true)) co_return;
  // The end reason is copied before anything can suspend or leave, so the choice below rests on
  // the state the call ended with.
  const CallBlocState s = env_.bloc->state();
  QPointer<IncomingCallViewModel> self(this);
  if (s.session.endReason == CallEndReason::micDenied) {
    // The notice is awaited so that the screen stays until it is done. The model may be destroyed
    // meanwhile, and exit_ must not be used then.
    co_await showMicDeniedNotice(env_);
    if (!self) co_return;
  } else if (const std::optional<QString> toast = incomingEndToast(env_.texts(), s)) {
    env_.toastFailure(*toast);
  }
  exit_.leave();
}

// --- outgoing ---

OutgoingCallViewModel::OutgoingCallViewModel(CallScreenEnv env, QObject* parent)
    : QObject(parent), env_(std::move(env)), exit_(env_, this) {
  connect(env_.bloc, &CallBloc::stateChanged, this, &OutgoingCallViewModel::follow);
  // The corner has its own signal in the bloc, so without this connection a moved stack would not
  // refresh stackCorner in QML.
  connect(env_.bloc, &CallBloc::stackCornerChanged, this, &OutgoingCallViewModel::changed);
  if (env_.translations)
    connect(env_.translations, &l10n::Translations::changed, this, &OutgoingCallViewModel::changed);
  follow();
}

QString OutgoingCallViewModel::name() const {
  const CallBlocState& s = env_.bloc->state();
  if (s.peerDisplayName) return *s.peerDisplayName;
  // Shows the full id, where the incoming screen shortens it to a label.
  if (!peerUserId().isEmpty()) return peerUserId();
  return env_.texts().text("callCallingFallback");
}

QVariantList OutgoingCallViewModel::tiles() const {
  const CallBlocState& s = env_.bloc->state();
  const roommedia::LocalCameraState& camera = s.camera;
  // A camera that is starting or was refused still gets a tile, so the user sees the wait or the
  // refusal line.
  if (!camera.on && !camera.pending && !camera.refusal) return {};
  const l10n::AppLocalizations texts = env_.texts();
  const std::optional<QString>& callId = s.session.callId;
  // The track is looked up by call id. Before there is one, the tile is built without video.
  const QVariant video = callId ? videoOf(env_.bloc->media().view(callId).localCameraTrack()) : QVariant();
  // An unset facing counts as the front camera, so the own picture is mirrored by default.
  const bool mirrored = camera.facing.value_or(roommedia::CameraFacing::front) == roommedia::CameraFacing::front;
  const QString refusal = camera.refusal ? roommedia::cameraRefusalLine(texts, *camera.refusal).text : QString();
  return {cornerTileOf(calls::CallPicture::yourFace, video, env_.bloc->ownUserId().value_or(QString()), QString(),
                       mirrored, refusal, false, texts)};
}

void OutgoingCallViewModel::cancel() { env_.bloc->add(CallCancelOutgoing{}); }
void OutgoingCallViewModel::flip() { env_.bloc->add(CallCameraFlipped{}); }

void OutgoingCallViewModel::follow() {
  // Sent before the state test because the tile depends on camera changes that leave the call
  // state as it was.
  emit changed();
  const CallState now = env_.bloc->state().session.state;
  // A repeated state stops here, so a camera change while connecting does not hand over twice. A
  // repeated idle passes but only reaches the default case.
  if (now == lastState_ && lastState_ != CallState::idle) return;
  lastState_ = now;
  switch (now) {
    case CallState::connecting:
    case CallState::active:
      exit_.handOver([this] { runDetached(QStringLiteral("leaving the outgoing call"), onEnded()); });
      return;
    case CallState::ended:
      runDetached(QStringLiteral("leaving the outgoing call"), onEnded());
      return;
    default:
      return;
  }
}

QCoro::Task<void> OutgoingCallViewModel::onEnded() {
  // Runs once for the same reason as on the incoming screen: the ended state and the hand-over
  // callback share this path.
  if (std::exchange(endHandled_, true)) co_return;
  const CallBlocState s = env_.bloc->state();
  QPointer<OutgoingCallViewModel> self(this);
  if (s.session.endReason == CallEndReason::micDenied) {
    co_await showMicDeniedNotice(env_);
    if (!self) co_return;
  } else if (const std::optional<QString> toast = outgoingEndToast(env_.texts(), s)) {
    env_.toastFailure(*toast);
  }
  // Leaving comes last, after the notice has closed or the toast has been handed to env_.
  exit_.leave();
}

}  // namespace ravok::callscreens
