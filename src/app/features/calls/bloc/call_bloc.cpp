/*
 * Feeds the call holder: signaling, the native side and the audio router report here, and their
 * reports become events that handle() passes to one handler by type. Native answers, declines and
 * ends are checked against the current call first and may be kept in presses_ instead. State
 * changes made here go through put(), which drops repeats, announces the rest and then lets
 * onChange() move the share-size subscription. The constructor opens the subscriptions and close()
 * ends them; both the handlers and the checks here rely on callId_ and the session state.
 */
#include "features/calls/bloc/call_bloc.h"

#include <QUuid>

#include "core/base/task.h"
#include "features/calls/calls_log.h"

namespace ravok::callscreens {

namespace {

// Merges several lambdas into one callable whose overload is picked by argument type. std::visit
// therefore refuses to compile when an event type has no matching lambda.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Qt's default form wraps the id in braces, 38 characters; without them it is 36.
QString uuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

// native_ and router_ bind to the caller's objects or else to the do-nothing members, which the
// class declares before them, so later code calls both without a null check. The signaling and
// clock pointers are dereferenced here and must be set.
CallBloc::CallBloc(Dependencies deps, QObject* parent)
    : Bloc(QStringLiteral("CallBloc"), CallBlocState{}, parent),
      deps_(std::move(deps)),
      native_(deps_.native ? *deps_.native : static_cast<CallNativeSide&>(noNative_)),
      router_(deps_.audioRouter ? *deps_.audioRouter : static_cast<roommedia::CallAudioRouter&>(noRouter_)),
      presses_(*deps_.clock) {
  if (!deps_.newCallId) deps_.newCallId = uuidV4;
  sources_.push_back(deps_.signaling->listenControls(
      [this](const roommedia::CallControlEvent& c) { add(internal::SignalingControlReceived{c}); }));
  sources_.push_back(deps_.signaling->listenSignals(
      [this](const roommedia::CallSignalEvent& s) { add(internal::SignalingInviteReceived{s}); }));
  sources_.push_back(
      deps_.signaling->listenRingRefusals([this](const QString& callId) { add(internal::RingRefused{callId}); }));
  sources_.push_back(deps_.signaling->listenRingBlocks([this](const QString& callId) {
    add(internal::RingRefused{callId, true});
  }));
  // Unlike the sources above, presses go through a check at the moment they arrive, because they
  // can concern a call that is not ringing here.
  sources_.push_back(deps_.signaling->listenNativeAccepts(
      [this](const QString& callId) { onNativePress(callId, roommedia::NativePress::answer); }));
  sources_.push_back(deps_.signaling->listenNativeDeclines(
      [this](const QString& callId) { onNativePress(callId, roommedia::NativePress::decline); }));
  sources_.push_back(native_.listenEndCalls([this](const QString& callId) { onNativeEnd(callId); }));
  sources_.push_back(router_.listenChanges(
      [this](const callbridge::AudioRouteState& routes) { add(internal::AudioRouteUpdated{routes}); }));
  sources_.push_back(native_.listenScreenLock([this](bool locked) { add(internal::ScreenLockChanged{locked}); }));
  sources_.push_back(native_.listenAudioFocus([this](bool lost) { add(internal::AudioFocusChanged{lost}); }));
  runDetached(QStringLiteral("CallBloc reading the own user"), primeSelfUserId());
}

CallBloc::~CallBloc() { close(); }

// Runs once: the destructor calls it again after an explicit close, and that second call returns
// at the first line. The sources go first, so they add no events while the rest is taken down, and
// the base is closed last.
void CallBloc::close() {
  if (isClosed()) return;
  sources_.clear();
  leaseReconnecting_.cancel();
  leaseShareEnds_.cancel();
  presence_.cancel();
  shareSizes_.cancel();
  ringTimer_.cancel();
  connectTimer_.cancel();
  presses_.dispose();
  unbindCameraPause();
  if (volumes_) volumes_->dispose();
  volumes_.reset();
  Bloc::close();
}

void CallBloc::setStackCorner(calls::CallStackCorner corner) {
  if (corner == stackCorner_) return;
  stackCorner_ = corner;
  emit stackCornerChanged();
}

// The event is taken by value and stays in this coroutine's frame until the awaited handler ends,
// so lambdas may take it by reference and move its parts out. Synchronous handlers are wrapped in
// small coroutines because std::visit needs the same return type from all alternatives.
QCoro::Task<void> CallBloc::handle(CallBlocEvent event) {
  using namespace internal;
  // Named first: g++ 12 destroys a braced temporary of an awaited expression twice.
  const auto visitor = Overloaded{
      [this](CallPlaceCall& e) { return onPlaceCall(std::move(e)); },
      [this](CallAcceptIncoming&) { return onAcceptIncoming(); },
      [this](CallDeclineIncoming& e) { return onDeclineIncoming(e.alreadySent); },
      [this](CallCancelOutgoing&) { return onCancelOutgoing(); },
      [this](CallHangup&) { return onHangup(); },
      [this](CallToggleMute&) { return onToggleMute(); },
      [this](CallSetAudioRoute& e) { return onSetAudioRoute(e.route); },
      [this](AudioRouteUpdated& e) -> QCoro::Task<void> {
        onAudioRouteUpdated(e.routes);
        co_return;
      },
      [this](CallReset&) -> QCoro::Task<void> {
        onReset();
        co_return;
      },
      [this](CallClearError&) -> QCoro::Task<void> {
        put(state().copyWith({.clearError = true}));
        co_return;
      },
      [this](CallSetPeerDisplayName& e) -> QCoro::Task<void> {
        const QString name = e.name.trimmed();
        // A name of only spaces trims to nothing and leaves the shown name as it was.
        if (!name.isEmpty()) put(state().copyWith({.peerDisplayName = name}));
        co_return;
      },
      [this](CallMonitorsRequested&) { return onMonitorsRequested(); },
      [this](CallShareBoxRequested& e) { return onShareBoxRequested(std::move(e)); },
      [this](CallShareRequested& e) { return onShareRequested(std::move(e)); },
      [this](CallShareSoundRequested& e) { return onShareSoundRequested(e.on); },
      [this](CallShareMonitorRequested& e) { return onShareMonitorRequested(std::move(e.sourceId)); },
      [this](CallShareQualityRequested& e) { return onShareQualityRequested(e.quality); },
      [this](CallShareStopRequested&) { return onShareStopRequested(); },
      [this](ShareResized& e) { return onShareResized(e.size); },
      [this](CallCameraToggled&) { return onCameraToggled(); },
      [this](CallCameraFlipped&) { return onCameraFlipped(); },
      [this](CallMicSettingsRequested&) { return deps_.microphone->openMicSettings(); },
      [this](SignalingControlReceived& e) { return onSignalingControl(std::move(e.control)); },
      [this](SignalingInviteReceived& e) { return onSignalingInvite(std::move(e.signal)); },
      [this](RingRefused& e) { return onRingRefused(std::move(e.callId), e.blocked); },
      [this](MediaConnected&) { return onMediaConnected(); },
      [this](MediaError& e) { return onMediaError(std::move(e)); },
      [this](MediaLost&) { return onMediaLost(); },
      [this](LeaseEnded& e) { return onLeaseEnded(std::move(e)); },
      [this](PeerLeftRoom&) { return onPeerLeftRoom(); },
      [this](ConnectTimeoutFired&) { return onConnectTimeoutFired(); },
      [this](ReconnectingChanged& e) -> QCoro::Task<void> {
        onReconnectingChanged(e.reconnecting);
        co_return;
      },
      [this](ScreenLockChanged& e) { return onScreenLockChanged(e.locked); },
      [this](AudioFocusChanged& e) { return onAudioFocusChanged(e.lost); },
      [this](RingTimeoutFired&) { return onRingTimeoutFired(); },
  };
  // A coroutine lambda reads its captured this through the closure object, so visitor has to
  // outlive the task; as a local of this frame it does.
  QCoro::Task<void> task = std::visit(visitor, event);
  co_await std::move(task);
}

void CallBloc::put(CallBlocState next) {
  // The new state must be set before onChange(), which reads the share from state() and not from
  // next.
  if (isClosed() || next == state()) return;
  setState(std::move(next));
  onChange();
}

void CallBloc::onChange() {
  // A shared window reports its new sizes; a screen never does.
  const std::optional<roommedia::RunningShare>& running = state().share.running;
  // No running share gives no key, and neither does a source without one. While the key stays the
  // same, as when only the mute changes, the subscription is kept; a different key cancels the old
  // one before a new one starts.
  const std::optional<QString> key = running ? roommedia::frameSizeKeyOf(running->source) : std::nullopt;
  if (key == followedShareKey_) return;
  shareSizes_.cancel();
  if (key && lease_) {
    shareSizes_ =
        lease_->listenLocalShareSizes([this](const calls::ShareFrameSize& size) { add(internal::ShareResized{size}); });
  }
  followedShareKey_ = key;
}

CallBlocState CallBloc::fresh(calls::CallSession session, std::optional<QString> name) const {
  CallBlocState next;
  next.session = std::move(session);
  next.peerDisplayName = std::move(name);
  return next;
}

// Checks the id as well as the state, since after a wait another call may be the one ringing.
bool CallBloc::stillRinging(const QString& callId) const {
  return session().state == calls::CallState::incomingRinging && isCurrent(callId);
}

// Compares with the id noted when the share step was asked for; a call that ended or was replaced
// during the wait fails the test.
bool CallBloc::shareStillBelongs(const std::optional<QString>& callId) const {
  return session().state == calls::CallState::active && callId_ == callId;
}

QCoro::Task<void> CallBloc::primeSelfUserId() {
  if (selfUserId_) co_return;
  // The holder may be destroyed while the storage is read, so members are touched after the wait
  // only if this pointer is still set. The id is tested again too, so that one set meanwhile is
  // not overwritten. A failed read leaves it unset.
  QPointer<CallBloc> self(this);
  std::optional<QString> id;
  try {
    id = co_await deps_.signedIn->getUserId();
  } catch (...) {
    co_return;
  }
  if (self && !selfUserId_ && id) selfUserId_ = id;
}

// --- native presses ---

void CallBloc::onNativePress(const QString& callId, roommedia::NativePress press) {
  // A press acts at once only on the call ringing now. Otherwise it is held under its call id, for
  // example when the user answers before the invite has been handled here.
  if (session().state == calls::CallState::incomingRinging && isCurrent(callId)) {
    applyNativePress(press);
    return;
  }
  presses_.hold(callId, press);
}

void CallBloc::applyNativePress(roommedia::NativePress press) {
  if (press == roommedia::NativePress::answer) {
    add(CallAcceptIncoming{});
  } else {
    // True tells the handler that the native side already sent the decline, so it is not sent
    // twice.
    add(CallDeclineIncoming{true});
  }
}

void CallBloc::onNativeEnd(const QString& callId) {
  if (isCurrent(callId)) {
    const calls::CallState s = session().state;
    // For the current call, an end becomes a hang-up only while connecting or active; in other
    // states it is dropped. An end for another call goes to presses_ instead.
    if (s == calls::CallState::connecting || s == calls::CallState::active) add(CallHangup{});
    return;
  }
  presses_.callOver(callId);
}

// The holder pointer clears itself when the holder is destroyed, and the answer is then false.
bool CallBlocActiveCallProbe::isCallActive() const {
  return bloc_ && bloc_->state().session.state == calls::CallState::active;
}

// Wider than isCallActive(): while an incoming call rings, this is true and the other false.
bool CallBlocActiveCallProbe::isOnCall() const { return bloc_ && onCall(bloc_->state().session.state); }

}  // namespace ravok::callscreens
