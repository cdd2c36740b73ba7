// The voice holder's key exchange: the ledger's plans carried out on the held lease and on the
// socket, the roster followed, and the own seed rotated after a member who held it left.

#include <cstring>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/calls/room_identity.h"
#include "features/voice/bloc/voice_channel_bloc.h"
#include "features/voice/voice_log.h"

namespace ravok::voice {

namespace {

// Sizes are compared first, so memcmp stays within both buffers. Two empty seeds are equal without
// a memcmp call, whose pointers must be valid even for a length of 0.
bool sameBytes(const crypto::SecretBytes& a, const crypto::SecretBytes& b) {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

// Carries out one ledger plan in a fixed order: the own key on the lease, the others' keys on the
// lease, then the own seed to the recipients' devices. Each wait before the final send can let the
// session end or change, so current() is asked after it and the rest of the plan is dropped when
// it says no.
QCoro::Task<void> VoiceChannelBloc::distribute(calls::VoiceKeyPlan plan) {
  const std::optional<QString> channel = state().channelId;
  const crypto::SecretBytes* held = ledger_->ownSeed();
  if (!channel || !held || !ownUserId_ || plan.isEmpty()) co_return;
  QPointer<VoiceChannelBloc> self(this);
  const calls::VoiceKeyLedger* ledger = ledger_.get();
  // Copied before the first wait, because held points into the ledger, which may be gone or hold
  // another seed by the time of the send.
  const crypto::SecretBytes seed = held->clone();
  // Nothing of this plan reaches a later session's ledger or lease.
  const auto current = [&] { return self && ledger_.get() == ledger; };

  if (plan.ownKeyChanged && lease_) {
    // The local copy keeps the lease alive through the wait even if lease_ is reset meanwhile.
    const std::shared_ptr<roommedia::RoomLease> lease = lease_;
    co_await lease->setOwnKey(seed.clone(), plan.keyVersion);
    if (!current()) co_return;
  }
  for (const calls::VoiceRemoteKey& remote : plan.remoteKeys) {
    // Skipped when a newer key replaced it meanwhile.
    const auto& keys = ledger_->remoteKeys();
    // Identity, version and seed must all match: an entry with the same version but another seed
    // also counts as replaced. The list is read afresh on each pass because the ledger may change
    // during a wait.
    const bool stillHeld = std::any_of(keys.begin(), keys.end(), [&remote](const calls::VoiceRemoteKey& k) {
      return k.identity == remote.identity && k.keyVersion == remote.keyVersion && sameBytes(k.seed, remote.seed);
    });
    const std::optional<calls::RoomIdentity> who = calls::RoomIdentity::parse(remote.identity);
    if (!stillHeld || !who || !lease_) continue;
    const std::shared_ptr<roommedia::RoomLease> lease = lease_;
    co_await lease->setRemoteKey(*who, remote.seed.clone(), remote.keyVersion);
    if (!current()) co_return;
  }

  // Copied because the user loop below waits, and ownUserId_ could change in between.
  const QString own = *ownUserId_;
  QList<VoiceKeyRecipient> devices;
  // Recipients are whole users, so each one is expanded to its listed devices. Lookups run one
  // after another, and a failed one costs only that user its key.
  for (const QString& user : plan.recipients) {
    if (user == own) continue;
    try {
      const QList<qint64> ids = co_await deps_.listDevices(user);
      for (qint64 id : ids) devices.append(VoiceKeyRecipient{id, user});
    } catch (...) {
      // That user gets nothing this time.
    }
    // Stands after the catch so that it runs for a failed lookup too; the bloc may have gone
    // during either.
    if (!current()) co_return;
  }
  devices += exactDevices(plan.exactDevices);
  if (devices.isEmpty()) co_return;
  try {
    // The seed copied at the start goes out with the plan's own version, so the pair stays
    // together even if the ledger moved on during the lookups. A failed send is logged and not
    // retried here.
    co_await deps_.signaling->sendKey(*channel, plan.keyVersion, devices, seed.clone());
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("handing out the own voice key"),
                 describeException(std::current_exception()));
  }
}

// Turns "user:device" identities into recipients: "u1:42" gives device 42 of u1. Entries without a
// colon, or whose rest is not a whole number ("u1:", "u1:4x", "u1:4:2"), are skipped, and so are
// the own user's devices.
QList<VoiceKeyRecipient> VoiceChannelBloc::exactDevices(const QStringList& identities) const {
  QList<VoiceKeyRecipient> devices;
  for (const QString& identity : identities) {
    const qsizetype colon = identity.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QString user = identity.left(colon);
    if (ownUserId_ && user == *ownUserId_) continue;
    bool whole = false;
    const qint64 device = identity.mid(colon + 1).toLongLong(&whole);
    if (!whole) continue;
    devices.append(VoiceKeyRecipient{device, user});
  }
  return devices;
}

// Sends the seed the ledger holds now under the version passed in, so the caller must pass the
// version belonging to that seed. The identities are a reference, read in full before the first
// wait.
QCoro::Task<void> VoiceChannelBloc::sendSeedToDevices(const QStringList& identities, qint64 keyVersion) {
  const std::optional<QString> channel = state().channelId;
  const crypto::SecretBytes* held = ledger_->ownSeed();
  if (!channel || !held || !ownUserId_) co_return;
  const QList<VoiceKeyRecipient> devices = exactDevices(identities);
  if (devices.isEmpty()) co_return;
  try {
    co_await deps_.signaling->sendKey(*channel, keyVersion, devices, held->clone());
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("handing out the own voice key"),
                 describeException(std::current_exception()));
  }
}

// Returns true only for a return after a drop. Seen, missing, seen again gives false, false, true;
// a further roster with the own user on it gives false again.
bool VoiceChannelBloc::foldOwnPlace(bool selfPresent) {
  if (selfPresent) {
    const bool cameBack = ownPlace_ == OwnPlace::dropped;
    ownPlace_ = OwnPlace::onRoster;
    return cameBack;
  }
  // Missing before the first sighting is no drop: the roster may not have caught up with the join
  // yet.
  if (ownPlace_ != OwnPlace::notYetSeen) ownPlace_ = OwnPlace::dropped;
  return false;
}

// Follows one roster change: own place, server mute, sound check, key plan, then rotation. The
// roster is read once, before the waits, and all steps work from that reading.
QCoro::Task<void> VoiceChannelBloc::onRoster(QString channelId) {
  if (state().status != VoiceChannelStatus::inChannel || state().channelId != channelId) co_return;
  QPointer<VoiceChannelBloc> self(this);
  const Occupants now = occupantsOf(channelId);
  const bool cameBack = foldOwnPlace(now.selfPresent);
  if (ownUserId_) {
    co_await applyOwnServerMute(now.selfServerMuted);
    // Applying the mute may wait, and the user can leave or switch channel meanwhile; this roster
    // must not then feed another session's ledger.
    if (!self || state().status != VoiceChannelStatus::inChannel || state().channelId != channelId) co_return;
  }
  if (lease_) lease_->checkUnlockedSound(now.kinds);
  co_await distribute(ledger_->rosterChanged(now.others, now.otherBots));
  if (!self) co_return;
  // Asked after the roster's plan has been carried out, so the coalesce delay starts only then.
  if (ledger_->departed()) scheduleRotation();
  if (cameBack) co_await rekeyAfterPhantomDeparture();
}

// Runs when the own user is back on a roster it had dropped off while this device stayed in the
// channel. The plan takes the same path as one from a roster change.
QCoro::Task<void> VoiceChannelBloc::rekeyAfterPhantomDeparture() { co_await distribute(ledger_->phantomDeparture()); }

// Accepts keys while connecting, in the channel and lost, but only for the current channel and
// only with a seed. The ledger decides whether a key counts; a refused one ends here.
QCoro::Task<void> VoiceChannelBloc::onKey(roommedia::VoiceKeyEvent key) {
  const VoiceChannelState& s = state();
  if (!s.isActive() || s.channelId != key.channelId || !key.seed) co_return;
  const QString identity = key.identity();
  const std::optional<calls::VoiceRemoteKey> accepted = ledger_->remoteKey(identity, key.keyVersion, *key.seed);
  if (!accepted) co_return;
  QPointer<VoiceChannelBloc> self(this);
  const calls::VoiceKeyLedger* ledger = ledger_.get();
  // Without a lease or a readable identity only the lease step is skipped; the ledger is still
  // told below that the key landed.
  if (const std::optional<calls::RoomIdentity> who = calls::RoomIdentity::parse(identity); who && lease_) {
    const std::shared_ptr<roommedia::RoomLease> lease = lease_;
    co_await lease->setRemoteKey(*who, accepted->seed.clone(), accepted->keyVersion);
    if (!self || ledger_.get() != ledger) co_return;
  }
  // A landed key can show that its sender's device needs the own seed; the ledger names such
  // devices, and they alone are answered.
  const calls::VoiceKeyPlan needs = ledger_->keyLanded(identity);
  if (!needs.exactDevices.isEmpty()) co_await sendSeedToDevices(needs.exactDevices, needs.keyVersion);
}

// ---- rotation after a departure ----

void VoiceChannelBloc::scheduleRotation() {
  switch (rotation_) {
    case RotationPhase::idle:
      startCoalesce();
      return;
    case RotationPhase::coalescing:
      return;  // the running coalesce covers this departure too
    case RotationPhase::applying:
      // The round under way has already picked its seed and recipients, so this departure needs
      // another. One flag is enough: several departures in this phase share the next round.
      rotateAgain_ = true;
      return;
  }
}

void VoiceChannelBloc::startCoalesce() {
  rotation_ = RotationPhase::coalescing;
  QPointer<VoiceChannelBloc> self(this);
  // The timer only adds an event, so the rotation runs in the bloc's own event handling, and not
  // at all once the bloc is gone.
  coalesceTimer_ = deps_.clock->singleShot(kRotationCoalesce, [self] {
    if (self) self->add(internal::RotateNow{});
  });
}

QCoro::Task<void> VoiceChannelBloc::onRotateNow() {
  const VoiceChannelState& s = state();
  if (s.status != VoiceChannelStatus::inChannel || !s.channelId || !ownUserId_) {
    // The user may have left during the delay. Without the reset the phase would stay at
    // coalescing, and later departures would wait for a round that never comes.
    resetRotation();
    co_return;
  }
  rotation_ = RotationPhase::applying;
  QPointer<VoiceChannelBloc> self(this);
  const Occupants now = occupantsOf(*s.channelId);
  // Uses the roster of this moment, not that of the departure, so changes during the coalesce
  // delay are covered.
  const calls::VoiceKeyPlan plan = ledger_->rotate(deps_.newSeed(), now.others, now.otherBots);
  calls::VoiceKeyLedger* ledger = ledger_.get();
  // Started before the send, so its delay does not depend on how long the send takes. The raw
  // ledger pointer is used only after it proves to be the current one.
  settleTimer_ = deps_.clock->singleShot(kRotationSettle, [self, ledger] {
    if (self && self->ledger_.get() == ledger) ledger->rotationSettled();
  });
  co_await sendSeedToDevices(plan.exactDevices, plan.keyVersion);
  if (!self || ledger_.get() != ledger) co_return;
  // The others get the new seed before this device encrypts with it.
  applyTimer_ = deps_.clock->singleShot(kRotationApply, [self] {
    if (self) self->add(internal::RotationApply{});
  });
}

// Second half of a rotation: puts the ledger's current seed and version on the lease. When the
// session no longer allows that, the phase still returns to idle so that later departures can
// start a round.
QCoro::Task<void> VoiceChannelBloc::onRotationApply() {
  const VoiceChannelState& s = state();
  const crypto::SecretBytes* seed = ledger_->ownSeed();
  QPointer<VoiceChannelBloc> self(this);
  if (s.channelId && seed && ownUserId_ && s.status == VoiceChannelStatus::inChannel && lease_) {
    const std::shared_ptr<roommedia::RoomLease> lease = lease_;
    co_await lease->setOwnKey(seed->clone(), ledger_->ownKeyVersion());
    if (!self) co_return;
  }
  // The flag is cleared and the phase set to idle before startCoalesce, which sets the phase to
  // coalescing itself; the other order would overwrite it.
  const bool again = std::exchange(rotateAgain_, false);
  rotation_ = RotationPhase::idle;
  if (again && state().status == VoiceChannelStatus::inChannel) startCoalesce();
}

// Also drops a noted further round and a pending settle. A send already waiting is not stopped by
// this.
void VoiceChannelBloc::resetRotation() {
  coalesceTimer_.cancel();
  applyTimer_.cancel();
  settleTimer_.cancel();
  rotation_ = RotationPhase::idle;
  rotateAgain_ = false;
}

}  // namespace ravok::voice
