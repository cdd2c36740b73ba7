/*
 * Runs one voice channel session as a state machine fed by events. The constructor turns roster,
 * key, socket, lease, moderation and session callbacks into events, handle sends each to its
 * coroutine, and put publishes the resulting state and refreshes the notification. A join takes a
 * room lease, waits for it to come up, announces itself and hands out keys; teardown undoes this.
 * Handlers suspend, so after a wait they check that the object, the lease or the state is still
 * the one they began with.
 */
#include "features/voice/bloc/voice_channel_bloc.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/calls/call_crypto.h"
#include "core/network/calls_api.h"
#include "features/voice/voice_log.h"

namespace ravok::voice {

using roommedia::LeaseEnd;
using roommedia::RoomLease;

namespace {

// Merges the lambdas' call operators into one overload set, so std::visit picks the handler by the
// event's type and fails to compile if an event has none.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// std::visit needs the same return type from each branch, so handlers that finish without waiting
// return this empty task.
QCoro::Task<void> nothing() { co_return; }

}  // namespace

VoiceChannelBloc::VoiceChannelBloc(Dependencies deps, QObject* parent)
    : Bloc(QStringLiteral("VoiceChannelBloc"), VoiceChannelState::out(), parent), deps_(std::move(deps)) {
  if (!deps_.session) deps_.session = &desktopSession_;
  if (!deps_.clock) deps_.clock = &Clock::system();
  newLedger();
  // The sources may call back after this object is destroyed; the guarded pointer drops such
  // events. Sending them through add keeps state changes in the event handlers instead of in the
  // callbacks.
  QPointer<VoiceChannelBloc> self(this);
  const auto send = [self](VoiceChannelEvent event) {
    if (self) self->add(std::move(event));
  };
  sources_.push_back(
      deps_.presence->rosterChanges([send](const QString& channelId) { send(VoiceChannelRosterObserved{channelId}); }));
  sources_.push_back(
      deps_.signaling->listenKeys([send](const roommedia::VoiceKeyEvent& key) { send(VoiceChannelKeyReceived{key}); }));
  sources_.push_back(deps_.socket->listenStates(
      [send](network::WsConnectionState state) { send(internal::SocketStateChanged{state}); }));
  sources_.push_back(deps_.signaling->listenChannelClosed(
      [send](const QString& channelId) { send(VoiceChannelClosedByServer{channelId}); }));
  sources_.push_back(deps_.media->leases().listen([send](const std::shared_ptr<RoomLease>& lease) {
    // A null lease and a channel's own lease are passed over; just a lease for a call raises the
    // event.
    if (lease && !lease->isChannel()) send(internal::CallRoomJoined{});
  }));
  sources_.push_back(deps_.signaling->listenModerationOrders([send](const roommedia::VoiceModerationOrder& order) {
    if (const auto* move = std::get_if<roommedia::VoiceMoveOrder>(&order)) {
      send(VoiceChannelMovedByModerator{*move});
    } else {
      send(VoiceChannelDisconnectedByModerator{std::get<roommedia::VoiceDisconnectOrder>(order)});
    }
  }));
  sources_.push_back(
      deps_.session->listenScreenLock([send](bool locked) { send(internal::ScreenLockChanged{locked}); }));
  sources_.push_back(deps_.session->listenAudioFocus([send](bool lost) { send(internal::AudioFocusChanged{lost}); }));
  sources_.push_back(deps_.session->listenActions([send](roommedia::SessionAction action) {
    if (action == roommedia::SessionAction::stopSharing) send(VoiceChannelShareStopRequested{});
    if (action == roommedia::SessionAction::leave) send(VoiceChannelLeaveRequested{});
  }));
}

VoiceChannelBloc::~VoiceChannelBloc() { close(); }

// Returns early once closed, so the destructor can follow an explicit close. Timers and
// subscriptions go first, so they add no events while the rest is taken down.
void VoiceChannelBloc::close() {
  if (isClosed()) return;
  socketDownTimer_.cancel();
  rejoinTimer_.cancel();
  shareRefusalTimer_.cancel();
  coalesceTimer_.cancel();
  applyTimer_.cancel();
  settleTimer_.cancel();
  sources_.clear();
  leaseReconnecting_.cancel();
  leaseRestarted_.cancel();
  leaseShareEnds_.cancel();
  shareSizes_.cancel();
  if (cameraPause_) cameraPause_->dispose();
  if (volumes_) volumes_->dispose();
  // A service start may still be waiting for its answer; when it resumes, this flag makes it stop
  // the service again.
  serviceWanted_ = false;
  deps_.session->stopChannelService();
  serviceRunning_ = false;
  Bloc::close();
}

void VoiceChannelBloc::forgetOwnUser() {
  if (!ownUserId_) return;
  ownUserId_.reset();
  emit ownUserChanged();
}

// A call is enough by itself. Otherwise the channel session must be up and its service must have
// confirmed its start; having asked for it does not count.
bool VoiceChannelBloc::isSessionAwake(bool callActive) const {
  if (callActive) return true;
  return state().isSessionUp() && serviceRunning_;
}

QCoro::Task<void> VoiceChannelBloc::handle(VoiceChannelEvent event) {
  // Named, not braced in the await's expression (g++ 12 would destroy it twice).
  const auto visitor = Overloaded{
      [this](VoiceChannelJoinRequested& e) { return onJoin(std::move(e)); },
      [this](VoiceChannelLeaveRequested&) { return onLeave(); },
      [this](VoiceChannelMuteToggled&) { return onMuteToggled(); },
      [this](VoiceChannelDeafenToggled&) { return onDeafenToggled(); },
      [this](VoiceChannelCameraToggled&) { return onCameraToggled(); },
      [this](VoiceChannelCameraFlipped&) { return onCameraFlipped(); },
      [this](VoiceChannelRosterObserved& e) { return onRoster(e.channelId); },
      [this](VoiceChannelKeyReceived& e) { return onKey(std::move(e.key)); },
      [this](VoiceChannelConnectionLost&) { return onConnectionLost(); },
      [this](VoiceChannelDisconnectedByModerator& e) { return onDisconnectedByModerator(std::move(e.order)); },
      [this](VoiceChannelMovedByModerator& e) { return onMovedByModerator(std::move(e.order)); },
      [this](VoiceChannelMonitorsRequested&) { return onMonitorsRequested(); },
      [this](VoiceChannelShareBoxRequested& e) { return onShareBoxRequested(std::move(e)); },
      [this](VoiceChannelShareRequested& e) { return onShareRequested(std::move(e)); },
      [this](VoiceChannelShareMonitorRequested& e) { return onShareMonitorRequested(e.sourceId); },
      [this](VoiceChannelShareQualityRequested& e) { return onShareQualityRequested(e.quality); },
      [this](VoiceChannelShareSoundRequested& e) { return onShareSoundRequested(e.withSound); },
      [this](VoiceChannelShareStopRequested&) { return onShareStopRequested(); },
      [this](VoiceChannelClosedByServer& e) { return onClosedByServer(e.channelId); },
      [this](VoiceChannelChannelsNarrowed& e) { return onChannelsNarrowed(std::move(e)); },
      [this](internal::RoomRestarted& e) {
        // Only for the held lease, and only while in the channel.
        if (holds(e.lease) && state().status == VoiceChannelStatus::inChannel) return rekeyAfterPhantomDeparture();
        return nothing();
      },
      [this](internal::RotateNow&) { return onRotateNow(); },
      [this](internal::RotationApply&) { return onRotationApply(); },
      [this](internal::SocketStateChanged& e) {
        // Dropped with its socket, this member left everyone else's roster, and they let its key
        // go: their next rotation reaches only the devices whose keys they hold. It may not see
        // itself leave its own roster (the outage hid it), so it hands its seed out again here.
        if (onSocketStateChanged(e.state) && state().status == VoiceChannelStatus::inChannel) {
          // The socket handler is called before the status is looked at, so it follows each socket
          // change, in a channel or not. New keys go out only if it returns true while in the
          // channel.
          return rekeyAfterPhantomDeparture();
        }
        return nothing();
      },
      [this](internal::RejoinWindowEnded&) {
        onRejoinWindowEnded();
        return nothing();
      },
      [this](internal::CallRoomJoined&) { return onCallRoomJoined(); },
      [this](internal::ReconnectingChanged& e) {
        onReconnectingChanged(e.reconnecting);
        return nothing();
      },
      [this](internal::ShareRefusalExpired&) {
        onShareRefusalExpired();
        return nothing();
      },
      [this](internal::ShareResized& e) { return onShareResized(e.size); },
      [this](internal::ScreenLockChanged& e) { return onScreenLockChanged(e.locked); },
      [this](internal::AudioFocusChanged& e) { return onAudioFocusChanged(e.lost); },
      [this](internal::LeaseEnded& e) { return onLeaseEnded(std::move(e)); },
      [this](internal::RoomEnded& e) { return onRoomEnded(e.ending); },
  };
  // The event lives in this coroutine's frame until the handler is done, so references into it
  // stay valid while the handler is suspended.
  QCoro::Task<void> task = std::visit(visitor, event);
  co_await std::move(task);
}

// ---- state ----

void VoiceChannelBloc::put(VoiceChannelState next) {
  // An equal state is dropped here, so afterChange, with its notification and share size work,
  // runs only for real changes.
  if (isClosed() || next == state()) return;
  setState(std::move(next));
  afterChange();
}

void VoiceChannelBloc::afterChange() {
  // Detached because put is not a coroutine: callers go on without waiting for the session service
  // to answer.
  runDetached(QStringLiteral("the voice session's notification"), syncSessionNotification());
  followShareSize();
}

// Sums up the roster, where a user may appear more than once. With entries A, A, bot B and this
// user, kinds holds A and this user as humans and B as a bot, others is [A, B] and otherBots is
// [B]. This user counts in kinds but not in the lists that receive keys, and one server-muted
// entry of its own is enough to set selfServerMuted.
VoiceChannelBloc::Occupants VoiceChannelBloc::occupantsOf(const QString& channelId) const {
  Occupants o;
  for (const sync::VoiceOccupant& occupant : deps_.presence->occupantsOf(channelId)) {
    const bool self = ownUserId_ && occupant.userId == *ownUserId_;
    if (occupant.isBot) {
      o.kinds.bots.insert(occupant.userId);
    } else {
      o.kinds.humans.insert(occupant.userId);
    }
    if (self) {
      o.selfPresent = true;
      o.selfServerMuted = o.selfServerMuted || occupant.serverMuted;
      continue;
    }
    if (!o.others.contains(occupant.userId)) o.others.append(occupant.userId);
    if (occupant.isBot && !o.otherBots.contains(occupant.userId)) o.otherBots.append(occupant.userId);
  }
  return o;
}

roommedia::ShareRunner& VoiceChannelBloc::runner() {
  // Without a room the fallback runner, built with no lease, is returned, so callers need no null
  // check.
  if (shareRunner_) return *shareRunner_;
  if (!noRoomRunner_) noRoomRunner_ = std::make_unique<roommedia::ShareRunner>(nullptr, *deps_.clock);
  return *noRoomRunner_;
}

void VoiceChannelBloc::newLedger() {
  // A fresh ledger is made at construction and at the end of teardown, so key state from one room
  // is not carried into the next.
  ledger_ = std::make_unique<calls::VoiceKeyLedger>(
      [](crypto::ByteView seed) { return calls::CallCrypto::ratchetSeed(seed); });
}

// ---- join ----

QCoro::Task<void> VoiceChannelBloc::onJoin(VoiceChannelJoinRequested event) {
  const VoiceChannelState& s = state();
  // Joining the current channel again does nothing unless it was lost, which allows a retry.
  // joining_ turns away a second join while one is suspended.
  if ((s.isIn(event.channelId) && s.status != VoiceChannelStatus::lost) || joining_) co_return;
  if (deps_.frameEncryption && !deps_.frameEncryption()) {
    // The refusal is laid over the current state, so someone already in another channel stays
    // there and only sees why the new join failed.
    put(s.copyWith({.refusal = VoiceJoinRefusal::noFrameEncryption, .refusedChannelId = event.channelId}));
    co_return;
  }
  if (deps_.onCall && deps_.onCall()) {
    put(s.copyWith({.refusal = VoiceJoinRefusal::onCall, .refusedChannelId = event.channelId}));
    co_return;
  }
  QPointer<VoiceChannelBloc> self(this);
  joining_ = true;
  try {
    co_await join(std::move(event));
  } catch (...) {
    // The flag must fall on failure too, or each later join would be turned away. It is touched
    // only if this object outlived the wait.
    if (self) joining_ = false;
    throw;
  }
  if (self) joining_ = false;
}

QCoro::Task<void> VoiceChannelBloc::join(VoiceChannelJoinRequested e) {
  QPointer<VoiceChannelBloc> self(this);
  // The old channel is left completely, including the wait for its room's release, before the new
  // one appears in the state.
  if (state().isActive()) {
    co_await teardown();
    if (!self || isClosed()) co_return;
  }
  put(VoiceChannelState::connectingTo(e.channelId, e.channelName, e.serverId, e.serverName, e.muted, e.deafened));
  joinUnheard_ = false;
  // A leave or a closed channel can change the state while the user id is fetched; the join goes
  // on only if it is still connecting to this same channel.
  const auto stillJoining = [&] {
    return self && state().status == VoiceChannelStatus::connecting && state().channelId == e.channelId;
  };

  const std::optional<QString> userId = co_await deps_.signedIn->getUserId();
  if (!stillJoining()) co_return;
  if (!userId || userId->isEmpty()) {
    log::debug(logCategory(), QStringLiteral("voice join to channel %1 failed: no signed-in user").arg(e.channelId));
    refused(VoiceJoinRefusal::failed, e.channelId);
    co_return;
  }
  // Set before the roster is read, because occupantsOf needs it to tell this user from the others.
  if (ownUserId_ != *userId) {
    ownUserId_ = *userId;
    emit ownUserChanged();
  }
  crypto::SecretBytes seed = deps_.newSeed();
  // The ledger gets a copy and the room takes the original, so the key handed out to others is the
  // one the room was joined with.
  ledger_->useOwnSeed(seed.clone());

  // Read before joining for the kinds of occupants the room starts with. It is read again once
  // inside, since people may come and go while the room connects.
  const Occupants before = occupantsOf(e.channelId);
  std::shared_ptr<RoomLease> lease =
      deps_.media->joinChannel(e.channelId, ledger_->ownKeyVersion(), before.kinds, std::move(seed));
  // Taken before waiting for the room, so a leave or a lost connection during connecting can
  // already find the lease and release it.
  takeLease(lease, e.channelId);

  std::exception_ptr failure;
  try {
    co_await lease->up();
  } catch (...) {
    // The error is kept until the checks below have run: if this object is gone or the lease has
    // been replaced, the failure no longer concerns the current state.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    if (!holds(lease)) co_return;
    try {
      std::rethrow_exception(failure);
    } catch (const roommedia::LeaseEnded&) {
      co_return;  // the lease's own end decides the state
    } catch (const network::VoiceChannelFullException&) {
      refused(VoiceJoinRefusal::full, e.channelId);
    } catch (const network::VoiceChannelGoneException&) {
      refused(VoiceJoinRefusal::gone, e.channelId);
    } catch (...) {
      log::debug(logCategory(), QStringLiteral("voice join to channel %1 failed: %2")
                                    .arg(e.channelId, describeException(std::current_exception())));
      refused(VoiceJoinRefusal::failed, e.channelId);
    }
    co_return;
  }
  if (!holds(lease)) co_return;

  if (e.deafened) {
    co_await lease->setDeafened(true);
    if (!self || !holds(lease)) co_return;
  }
  if (e.muted) {
    const bool muted = co_await lease->setMuted(true);
    if (!self || !holds(lease)) co_return;
    // The state takes the value the lease reports, which may differ from what was asked.
    put(state().copyWith({.isMuted = muted}));
  }
  try {
    deps_.signaling->sendJoin(e.channelId);
    joinUnheard_ = false;
  } catch (...) {
    joinUnheard_ = true;  // said again once the socket is back
  }
  // The room is up at this point, so the status becomes inChannel even if the join message could
  // not be sent; joinUnheard_ remembers that it is owed.
  put(state().copyWith({.status = VoiceChannelStatus::inChannel}));

  ownPlace_ = OwnPlace::notYetSeen;
  const Occupants now = occupantsOf(e.channelId);
  foldOwnPlace(now.selfPresent);
  lease->checkUnlockedSound(now.kinds);
  // Keys go to the occupants found after the room came up, not to the earlier list, so someone who
  // arrived during connecting is included.
  co_await distribute(ledger_->joined(now.others, now.otherBots));
}

void VoiceChannelBloc::refused(VoiceJoinRefusal refusal, const QString& channelId) {
  // The room goes back without waiting for it.
  runDetached(QStringLiteral("releasing a refused voice room"), disconnectRoom(false));
  // QCoro tasks start running at once, so disconnectRoom has already let go of lease_ when this
  // state is published. Building from out() also drops the channel that was being connected to.
  VoiceChannelState next = VoiceChannelState::out();
  next.refusal = refusal;
  next.refusedChannelId = channelId;
  put(next);
}

// Makes the lease the current one and ties the share runner, camera pause, volumes and listeners
// to it. disconnectRoom takes the same set down, so anything added here needs its counterpart
// there.
void VoiceChannelBloc::takeLease(std::shared_ptr<RoomLease> lease, const QString& channelId) {
  lease_ = lease;
  leaseChannel_ = channelId;
  shareRunner_ = std::make_unique<roommedia::ShareRunner>(lease, *deps_.clock);
  cameraPause_ = std::make_unique<roommedia::CameraPause>(lease, deps_.windowHidden);
  if (deps_.audioPrefs) {
    volumes_ = std::make_unique<roommedia::ParticipantVolumes>(deps_.media->view(channelId), deps_.outputVolume,
                                                               *deps_.audioPrefs);
  }
  QPointer<VoiceChannelBloc> self(this);
  // The lease's own listener holds it weakly; a strong pointer would let the lease keep itself
  // alive.
  const std::weak_ptr<RoomLease> weak = lease;
  leaseReconnecting_ = lease->reconnecting().listen([self](const bool& on) {
    if (self) self->add(internal::ReconnectingChanged{on});
  });
  leaseRestarted_ = lease->restarted().listen([self, weak](const std::monostate&) {
    if (const auto held = weak.lock(); self && held) self->add(internal::RoomRestarted{held});
  });
  leaseShareEnds_ = lease->listenLocalShareEnds([self] {
    if (self) self->add(VoiceChannelShareStopRequested{});
  });
  runDetached(QStringLiteral("following the voice room's lease"), watchLeaseEnd(lease));
}

QCoro::Task<void> VoiceChannelBloc::watchLeaseEnd(std::shared_ptr<RoomLease> lease) {
  QPointer<VoiceChannelBloc> self(this);
  const std::weak_ptr<RoomLease> weak = lease;
  QCoro::Task<LeaseEnd> ended = lease->ended();
  lease.reset();  // the wait alone does not keep the lease
  const LeaseEnd end = co_await std::move(ended);
  // A released lease was given back on purpose, so it needs no event. Other endings go through add
  // and are handled in onLeaseEnded, which first checks that the lease is still held.
  if (!self || isClosed() || end.kind == LeaseEnd::Kind::released) co_return;
  if (const auto held = weak.lock()) add(internal::LeaseEnded{held, end});
}

// Ends the session but leaves the state to the caller, which puts out or closed afterwards. The
// order matters: sharing stops while its runner still has the lease, the leave message goes out
// while the state still names the channel, and the ledger is replaced only after the room is
// released.
QCoro::Task<void> VoiceChannelBloc::teardown() {
  QPointer<VoiceChannelBloc> self(this);
  socketDownTimer_.cancel();
  closeRejoinWindow();
  resetRotation();
  joinUnheard_ = false;
  if (state().isSharing()) {
    co_await runner().stop(state().share);
    if (!self) co_return;
  }
  // A lost channel sends no leave message; its room and keys are still cleared below.
  if (state().channelId && state().status != VoiceChannelStatus::lost) {
    try {
      deps_.signaling->sendLeave(*state().channelId);
    } catch (...) {
      // The socket is down: the service drops the member with it.
    }
  }
  co_await disconnectRoom(true);
  if (!self) co_return;
  newLedger();
}

QCoro::Task<void> VoiceChannelBloc::disconnectRoom(bool waitForRelease) {
  // Emptied before anything can suspend, so a second call during the release finds no lease and
  // returns early.
  std::shared_ptr<RoomLease> lease = std::exchange(lease_, nullptr);
  leaseChannel_.clear();
  shareRunner_.reset();
  leaseReconnecting_.cancel();
  leaseRestarted_.cancel();
  leaseShareEnds_.cancel();
  // The helpers bound to the lease are disposed before its release is asked for.
  if (volumes_) volumes_->dispose();
  volumes_.reset();
  if (cameraPause_) cameraPause_->dispose();
  cameraPause_.reset();
  if (!lease) co_return;
  if (waitForRelease) {
    co_await lease->release();
  } else {
    // The task holds its own lease pointer, so the release can finish without anyone waiting for
    // it.
    runDetached(QStringLiteral("releasing the voice room"), lease->release());
  }
}

// ---- leave and the room's ends ----

QCoro::Task<void> VoiceChannelBloc::onLeave() {
  switch (state().status) {
    case VoiceChannelStatus::closed:
      // onRoomEnded tore the room down before setting closed, so only the state is left to clear.
      put(VoiceChannelState::out());
      co_return;
    case VoiceChannelStatus::connecting:
    case VoiceChannelStatus::inChannel:
    case VoiceChannelStatus::lost: {
      QPointer<VoiceChannelBloc> self(this);
      co_await teardown();
      if (self) put(VoiceChannelState::out());
      co_return;
    }
    case VoiceChannelStatus::out:
      co_return;  // a refusal shown while out stays
  }
}

QCoro::Task<void> VoiceChannelBloc::onLeaseEnded(internal::LeaseEnded event) {
  if (!holds(event.lease)) co_return;
  switch (event.end.kind) {
    case LeaseEnd::Kind::released:
      co_return;
    case LeaseEnd::Kind::taken: {
      // Another user of the media took the room over. The member ends up out, with no refusal
      // shown.
      if (!state().isActive()) co_return;
      QPointer<VoiceChannelBloc> self(this);
      co_await teardown();
      if (self) put(VoiceChannelState::out());
      co_return;
    }
    case LeaseEnd::Kind::lost:
      co_await onConnectionLost();
      co_return;
    case LeaseEnd::Kind::closed:
      // An ending without a reason counts as ejected, which leads to out and not to closed.
      co_await onRoomEnded(event.end.ending.value_or(calls::RoomEnding::ejected));
      co_return;
  }
}

QCoro::Task<void> VoiceChannelBloc::onRoomEnded(calls::RoomEnding ending) {
  if (!state().isActive()) co_return;
  // A copy, because the closed state is built from it after the waits, when the current state may
  // have changed.
  const VoiceChannelState before = state();
  QPointer<VoiceChannelBloc> self(this);
  co_await teardown();
  if (!self) co_return;
  // A deleted channel stays named in the state as closed until the user leaves it; any other
  // ending goes straight to out.
  put(ending == calls::RoomEnding::roomDeleted ? before.keepingChannelAs(VoiceChannelStatus::closed)
                                               : VoiceChannelState::out());
}

QCoro::Task<void> VoiceChannelBloc::onClosedByServer(QString channelId) {
  // A notice about a different channel, or one that comes after leaving, is ignored.
  if (!state().isActive() || state().channelId != channelId) co_return;
  co_await onRoomEnded(calls::RoomEnding::roomDeleted);
}

QCoro::Task<void> VoiceChannelBloc::onChannelsNarrowed(VoiceChannelChannelsNarrowed event) {
  const VoiceChannelState& s = state();
  if (!s.isActive() || s.serverId != event.serverId || !s.channelId) co_return;
  const auto found = event.names.constFind(*s.channelId);
  // The event carries the channels that remain, by id. If the current id is missing, the member is
  // ejected; if it is there under another name, say "Lobby" now "Hall", only the shown name
  // changes.
  if (found == event.names.cend()) {
    co_await onRoomEnded(calls::RoomEnding::ejected);
    co_return;
  }
  if (s.channelName != *found) put(s.copyWith({.channelName = *found}));
}

// ---- the native session notification (mobile builds show it) ----

QCoro::Task<void> VoiceChannelBloc::syncSessionNotification() {
  const VoiceChannelState s = state();
  const l10n::AppLocalizations texts = deps_.texts();
  const std::optional<roommedia::SessionNotificationContent> content = roommedia::sessionNotificationFor(
      texts, s.channelName, s.isSessionUp(), s.isReconnecting, s.isSharing(), s.serverName);
  // Holds the latest wish even while a start is pending: a later call records it, returns at the
  // serviceStarting_ check, and the pending start reads it when it resumes.
  serviceWanted_ = content.has_value();
  if (!content) {
    if (serviceRunning_) {
      serviceRunning_ = false;
      shownContent_.reset();
      deps_.session->stopChannelService();
    }
    co_return;
  }
  if (serviceRunning_) {
    // State changes that do not alter the notification's content cause no call to the bridge.
    if (shownContent_ != content) {
      shownContent_ = content;
      deps_.session->updateSessionNotification(*content);
    }
    co_return;
  }
  if (serviceStarting_) co_return;
  serviceStarting_ = true;
  QPointer<VoiceChannelBloc> self(this);
  Completer<bool> answer;
  // The bridge and this timer share one answer, so a bridge that does not reply within the limit
  // counts as a failed start and serviceStarting_ does not stay set.
  TimerHandle limit = deps_.clock->singleShot(kServiceStartLimit, [answer]() mutable { answer.complete(false); });
  // Captures nothing and takes its values as parameters, which are copied into the coroutine's
  // frame. It can therefore run on after this function has given up waiting and the lambda is
  // gone.
  auto ask = [](SessionBridge* bridge, roommedia::SessionNotificationContent shown,
                Completer<bool> done) -> QCoro::Task<void> {
    bool started = false;
    try {
      started = co_await bridge->startChannelService(std::move(shown));
    } catch (...) {
      started = false;
    }
    done.complete(started);
  };
  runDetached(QStringLiteral("starting the voice session's service"), ask(deps_.session, *content, answer));
  const bool started = co_await answer.wait();
  if (!self) co_return;
  limit.cancel();
  serviceStarting_ = false;
  // serviceRunning_ stays false after a failed start, so the next state change that wants a
  // notification tries again.
  if (!started) {
    shownContent_.reset();
    co_return;
  }
  serviceRunning_ = true;
  shownContent_ = content;
  // The session may have ended while the service was starting, for example by a leave right after
  // a join. That call saw serviceRunning_ still false and stopped nothing, so the stop is made
  // here.
  if (!serviceWanted_) {
    serviceRunning_ = false;
    shownContent_.reset();
    deps_.session->stopChannelService();
  }
}

}  // namespace ravok::voice
