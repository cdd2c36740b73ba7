// The room media's leases: beginning, joining, taking the room, the keys, releasing, ending, the
// stand-down chain and the controller's events.

#include "core/roommedia/livekit_room_media.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/calls/call_crypto.h"
#include "core/roommedia/lease.h"
#include "core/roommedia/roommedia_log.h"

namespace ravok::roommedia {

using namespace calls;

namespace {

// Any ending other than ejected is written as roomDeleted.
QString endingName(RoomEnding ending) {
  return ending == RoomEnding::ejected ? QStringLiteral("ejected") : QStringLiteral("roomDeleted");
}

// A username or credential missing from the token response becomes an empty string, so a server
// that needs no login still gets its entry.
QList<media::IceServer> iceServersOf(const network::CallTokenResponse& token) {
  QList<media::IceServer> servers;
  for (const network::ICEServer& server : token.iceServers) {
    servers.append(
        media::IceServer{server.urls, server.username.value_or(QString()), server.credential.value_or(QString())});
  }
  return servers;
}

// Runs detached, so it takes a QPointer by value and does nothing if the controller is already
// gone when it starts.
QCoro::Task<void> raiseToHigh(QPointer<LiveKitRoomController> controller) {
  if (controller) co_await controller->setNoiseSuppressionLevel(NoiseSuppressionLevel::high);
}

}  // namespace

// A closed end that carries no ending is written as "Closed(ejected)".
QString LeaseEnd::toString() const {
  switch (kind) {
    case Kind::released:
      return QStringLiteral("Released");
    case Kind::taken:
      return QStringLiteral("Taken");
    case Kind::lost:
      return QStringLiteral("Lost");
    case Kind::closed:
      return QStringLiteral("Closed(%1)").arg(endingName(ending.value_or(RoomEnding::ejected)));
  }
  // Reached only when kind matches none of the cases above.
  return QString();
}

// The text is built from end before end_ is set, for example "LeaseEnded(Closed(roomDeleted))".
// Catchers get the reason both as text and as the stored value.
LeaseEnded::LeaseEnded(LeaseEnd end)
    : std::runtime_error(QStringLiteral("LeaseEnded(%1)").arg(end.toString()).toStdString()), end_(end) {}

LiveKitRoomMedia::LiveKitRoomMedia(RoomRuntime& runtime, RoomTokenRoute callRoute, RoomTokenRoute voiceRoute,
                                   storage::SignedInDevice& signedIn, Choices choices, RoomLeaves& leaves, Clock& clock,
                                   QObject* parent)
    : QObject(parent),
      runtime_(runtime),
      callRoute_(std::move(callRoute)),
      voiceRoute_(std::move(voiceRoute)),
      signedIn_(signedIn),
      choices_(choices),
      clock_(clock),
      controller_(runtime, leaves, clock) {
  // The chain starts out completed. Otherwise the first stand-down would wait for a predecessor
  // that never ran, and the first take would hang behind it.
  chain_.complete();
  controllerEvents_.push_back(
      controller_.connectionLosses().listen([this](const std::monostate&) { endHolder(LeaseEnd::lost()); }));
  controllerEvents_.push_back(
      controller_.roomEndings().listen([this](const RoomEnding& ending) { endHolder(LeaseEnd::closed(ending)); }));
  // Reconnecting changes go to whichever lease holds the room at that moment. With no holder they
  // are dropped.
  controllerEvents_.push_back(controller_.reconnectingChanges().listen([this](const bool& on) {
    if (holder_) holder_->reconnectingStream.publish(on);
  }));
  controllerEvents_.push_back(controller_.roomRestarts().listen([this](const std::monostate&) {
    // Only a channel's lease hears of restarts, and not once it has ended, since endLease closes
    // this stream.
    if (holder_ && holder_->channel && !holder_->endValue) holder_->restartedStream.publish(std::monostate{});
  }));
  QObject::connect(&choices_.highReadiness, &HighReadinessValue::changed, this,
                   [this](HighReadiness readiness) { highReadinessChanged(readiness); });
}

LiveKitRoomMedia::~LiveKitRoomMedia() {
  // Leases may outlive the media: they see it gone and answer as ended ones do.
  controllerEvents_.clear();
}

// A channel uses its own id for both of the lease's keys, while a call has two different ones. The
// seed and version stored here are what take derives the first key from.
std::shared_ptr<RoomLease> LiveKitRoomMedia::joinChannel(QString channelId, qint64 keyVersion, OccupantKinds kinds,
                                                         crypto::SecretBytes seed) {
  auto lease = std::make_shared<Lease>(this, channelId, channelId, true);
  lease->kinds = std::move(kinds);
  lease->ownSeed = std::move(seed);
  lease->ownVersion = keyVersion;
  return begin(lease);
}

std::shared_ptr<RoomLease> LiveKitRoomMedia::joinCall(QString callId, QString conversationId,
                                                      crypto::SecretBytes seed) {
  auto lease = std::make_shared<Lease>(this, callId, conversationId, false);
  lease->ownSeed = std::move(seed);
  // joinCall is given no key version, so a call's own key starts at version 0.
  lease->ownVersion = 0;
  return begin(lease);
}

// Returns before any token has been asked for. The outcome of the join reaches the caller through
// the lease's upResult.
std::shared_ptr<LiveKitRoomMedia::Lease> LiveKitRoomMedia::begin(std::shared_ptr<Lease> lease) {
  // A lease still waiting for its token never reached the room: the newer one replaces it.
  if (waiting_) endLease(waiting_, LeaseEnd::taken());
  // The new lease goes straight into the place of the old one, so inUse() does not drop in
  // between. It must be there before join resumes from its token request, because join gives up on
  // a lease it no longer finds in waiting_.
  setWaiting(lease);
  runDetached(QStringLiteral("joining a room"), join(lease));
  return lease;
}

// Throws when there is no user id or an empty one. The join then fails through the lease's
// upResult before a token is requested.
QCoro::Task<RoomIdentity> LiveKitRoomMedia::readSelf() {
  QPointer<LiveKitRoomMedia> self(this);
  const std::optional<QString> userId = co_await signedIn_.getUserId();
  if (!self) throw std::logic_error("the room media is gone");
  if (!userId || userId->isEmpty()) throw std::logic_error("no signed-in user to join a room as");
  const std::optional<qint64> deviceId = co_await signedIn_.getDeviceId();
  // Installations from before devices have no device id: they are device 1.
  co_return RoomIdentity{*userId, deviceId.value_or(1)};
}

// Steps 1 to 3 leave the present holder alone, and take replaces it. The lease is passed as a
// shared_ptr by value, so it stays alive across the waits even if the caller drops it.
QCoro::Task<void> LiveKitRoomMedia::join(std::shared_ptr<Lease> lease) {
  QPointer<LiveKitRoomMedia> self(this);
  std::exception_ptr failure;
  try {
    // 1.
    const RoomIdentity me = co_await readSelf();
    // 2.
    const RoomTokenRoute& route = lease->channel ? voiceRoute_ : callRoute_;
    const network::CallTokenResponse token = co_await route(lease->tokenKey);
    if (!self) co_return;
    // 3.
    if (lease->endValue || waiting_ != lease) {
      // A lease that was pushed out of waiting_ without an end value of its own is reported as
      // Taken.
      lease->upResult.fail(std::make_exception_ptr(LeaseEnded(lease->endValue.value_or(LeaseEnd::taken()))));
      co_return;
    }
    // 4. The take makes it the holder at once: in use does not flicker between the two.
    waiting_.reset();
    co_await take(lease, me, token);
  } catch (...) {
    failure = std::current_exception();
  }
  // The cleanup stands outside the catch block because C++ does not allow co_await inside a
  // handler.
  if (!self || !failure) co_return;
  // 5.
  if (waiting_ == lease) setWaiting(nullptr);
  // If another lease has taken the room meanwhile, holder_ is no longer this one, and the room
  // must not be stood down under its new holder.
  if (holder_ == lease) {
    setHolder(nullptr);
    const Completer<void> down = standDown();
    co_await down.wait();
  }
  // A join that failed while holding the room reports it only after its own disconnect has run.
  lease->upResult.fail(failure);
}

// Both conditions count: take changes holder_ before it ends the previous lease, so for a moment
// that lease has no end value and yet no longer holds the room.
bool LiveKitRoomMedia::holds(const Lease& lease) const { return !lease.endValue && holder_.get() == &lease; }

void LiveKitRoomMedia::checkHolds(const Lease& lease) const {
  if (!holds(lease)) throw LeaseEnded(lease.endValue.value_or(LeaseEnd::taken()));
}

// Replaces the holder, waits for the disconnects, connects and then catches up on what changed
// during the connect. Every throw from here lands in join, which clears the holder if it is still
// this lease.
QCoro::Task<void> LiveKitRoomMedia::take(std::shared_ptr<Lease> lease, RoomIdentity me,
                                         network::CallTokenResponse token) {
  QPointer<LiveKitRoomMedia> self(this);
  const auto stillHolds = [&] {
    if (!self) throw LeaseEnded(LeaseEnd::released());
    checkHolds(*lease);
  };
  // 1.
  const std::shared_ptr<Lease> previous = holder_;
  setHolder(lease);
  lease->identity = me;
  // 2.
  if (previous && previous != lease) endLease(previous, LeaseEnd::taken());
  // 3.
  leases_.publish(lease);
  // Listeners of leases_ run code of their own and may have released the lease, so it is checked
  // again although nothing was awaited.
  stillHolds();
  // 4. Every earlier disconnect first, then this one.
  const Completer<void> down = standDown();
  co_await down.wait();
  stillHolds();
  // 5.
  handOverCamera(*lease);
  // 6.
  crypto::SecretBytes ownKey =
      CallCrypto::deriveLiveKitKey(lease->roomKeyValue, lease->ownVersion, lease->ownSeed, me.deviceId, me.userId);
  // 7.
  if (lease->channel) controller_.checkUnlockedSound(lease->kinds);
  // 8.
  const std::optional<QString> microphoneAtJoin = choices_.microphone.deviceId();
  // The copies are taken with no wait after ownKey was derived, so they describe exactly the key
  // that goes into the connect. Step 11 compares against them.
  const crypto::SecretBytes seedAtJoin = lease->ownSeed.clone();
  const qint64 versionAtJoin = lease->ownVersion;
  RoomJoin roomJoin;
  roomJoin.autoGainControl = choices_.autoGainControl.isOn();
  roomJoin.ownKey = std::move(ownKey);
  roomJoin.keyIndex = keyIndexOf(lease->ownVersion);
  roomJoin.iceServers = iceServersOf(token);
  roomJoin.microphone = microphoneAtJoin;
  roomJoin.noiseSuppression = levelToJoin();
  roomJoin.speaker = choices_.speaker.deviceId();
  roomJoin.token = token.livekitToken;
  roomJoin.url = token.livekitUrl;
  co_await controller_.connect(std::move(roomJoin));
  stillHolds();
  // 9.
  if (controller_.connectionState() != CallConnectionState::connected) {
    // A connect that returns without throwing is not taken as proof of a connection. This throw
    // makes join stand the room down again.
    throw std::logic_error("the room did not connect");
  }
  // 10.
  lease->roomUp = true;
  // 11.
  const bool ownKeyMoved =
      lease->ownVersion != versionAtJoin || lease->ownSeed.size() != seedAtJoin.size() ||
      !std::equal(lease->ownSeed.data(), lease->ownSeed.data() + lease->ownSeed.size(), seedAtJoin.data());
  // Sizes are compared before bytes, so std::equal never reads past the end of the older copy.
  // Example: joined with version 3 and now at version 4, the lease gets its version 4 key here, as
  // the connect carried the old one.
  if (ownKeyMoved) applyOwnKey(*lease);
  // 12. In arrival order; the list is emptied first.
  const std::vector<Lease::PendingKey> pending = std::exchange(lease->pendingKeys, {});
  for (const Lease::PendingKey& key : pending) installRemote(*lease, key.who, key.seed, key.keyVersion);
  // 13.
  const std::optional<QString> microphoneNow = choices_.microphone.deviceId();
  // Applies a microphone picked while the connect was waiting. A std::exception from the switch is
  // only logged, so the join still succeeds.
  if (microphoneNow != microphoneAtJoin) {
    try {
      co_await controller_.switchMicrophone(microphoneNow);
    } catch (const std::exception& e) {
      log::debug(logCategory(), QStringLiteral("the microphone picked during the join would not take: ") + e.what());
    }
    stillHolds();
  }
  // 14.
  lease->upResult.complete();
  startWantedCamera(*lease);
}

// Does nothing until take has recorded the identity. A change made before then is not lost, since
// take derives its key from the lease's current seed and version.
void LiveKitRoomMedia::applyOwnKey(Lease& lease) {
  if (!lease.identity || !holds(lease)) return;
  const crypto::SecretBytes key = CallCrypto::deriveLiveKitKey(lease.roomKeyValue, lease.ownVersion, lease.ownSeed,
                                                               lease.identity->deviceId, lease.identity->userId);
  if (!holds(lease)) return;
  controller_.setOwnKey(key, keyIndexOf(lease.ownVersion), lease.identity->identity());
}

// The key is derived from the other participant's device and user ids, not from this device's own.
void LiveKitRoomMedia::installRemote(Lease& lease, const RoomIdentity& who, crypto::ByteView seed, qint64 keyVersion) {
  const crypto::SecretBytes key =
      CallCrypto::deriveLiveKitKey(lease.roomKeyValue, keyVersion, seed, who.deviceId, who.userId);
  if (!holds(lease)) return;
  controller_.setRemoteKey(key, keyIndexOf(keyVersion), who.identity());
}

// The first end wins and later ones are ignored. It leaves holder_ and waiting_ alone, so callers
// must clear or replace those themselves. The value is set before the completers fire, so code
// they wake already sees an ended lease.
void LiveKitRoomMedia::endLease(const std::shared_ptr<Lease>& lease, LeaseEnd end) {
  if (lease->endValue) return;
  lease->endValue = end;
  lease->upResult.fail(std::make_exception_ptr(LeaseEnded(end)));
  lease->endedResult.complete(end);
  lease->reconnectingStream.close();
  lease->restartedStream.close();
}

// A lease still waiting for its token is not touched. When it takes the room later, it queues
// behind the disconnect started here.
void LiveKitRoomMedia::endHolder(LeaseEnd end) {
  if (!holder_) return;
  const std::shared_ptr<Lease> lease = holder_;
  setHolder(nullptr);
  endLease(lease, end);
  (void)standDown();
}

Completer<void> LiveKitRoomMedia::standDown() {
  const Completer<void> before = chain_;
  Completer<void> done;
  // The new link is stored before its task starts, so a stand-down requested in the meantime
  // queues behind this one. With A running and B queued, a third call waits for B, not for A.
  chain_ = done;
  runDetached(QStringLiteral("standing the room down"), runStandDown(before, done));
  return done;
}

QCoro::Task<void> LiveKitRoomMedia::runStandDown(Completer<void> before, Completer<void> done) {
  co_await before.wait();
  QPointer<LiveKitRoomMedia> self(this);
  if (self) {
    try {
      co_await controller_.disconnect();
    } catch (const std::exception& e) {
      log::debug(logCategory(), QStringLiteral("room stand-down: ") + e.what());
    }
  }
  // Also reached after a disconnect that failed with a std::exception, so one failure does not
  // block the later links and the take waiting on them.
  done.complete();
}

void LiveKitRoomMedia::setHolder(std::shared_ptr<Lease> lease) {
  holder_ = std::move(lease);
  updateInUse();
}

void LiveKitRoomMedia::setWaiting(std::shared_ptr<Lease> lease) {
  waiting_ = std::move(lease);
  updateInUse();
}

// Tells listeners only of real changes: when a lease moves from waiting to holding, the value is
// true before and after, and nothing is sent. inUse_ is updated first, so a listener that asks
// inUse() gets the new value.
void LiveKitRoomMedia::updateInUse() {
  const bool now = holder_ || waiting_;
  if (now == inUse_) return;
  inUse_ = now;
  emit inUseChanged(now);
  inUseChanges_.publish(now);
}

std::optional<QString> LiveKitRoomMedia::holderRoomKey() const {
  if (!holder_) return std::nullopt;
  return holder_->roomKeyValue;
}

// Releasing an ended lease does nothing. A lease still waiting for its token has no room to stand
// down; its join notices the end value once the token arrives.
QCoro::Task<void> LiveKitRoomMedia::release(std::shared_ptr<Lease> lease) {
  if (lease->endValue) co_return;
  // 1.
  if (waiting_ == lease) setWaiting(nullptr);
  const bool wasHolder = holder_ == lease;
  if (wasHolder) setHolder(nullptr);
  // 2.
  endLease(lease, LeaseEnd::released());
  // 3.
  if (wasHolder) {
    const Completer<void> done = standDown();
    // Only the wait is limited. A slower disconnect goes on running in the chain, and the next
    // take still waits for it.
    const bool inTime = co_await finishesWithin(clock_, releaseBudget, done);
    if (!inTime) {
      log::debug(logCategory(),
                 QStringLiteral("room stand-down still running after 4000 ms; the lease is released without it"));
    }
    co_return;
  }
  // 4.
  if (!lease->channel) callOverBeforeRoom(lease->roomKeyValue);
}

// heldBack_ is worked out anew for every join. High chosen but not ready gives Medium with
// heldBack_ true; Medium chosen gives Medium with heldBack_ false, and readiness later raises
// nothing.
NoiseSuppressionLevel LiveKitRoomMedia::levelToJoin() {
  const NoiseSuppressionLevel chosen = choices_.noiseSuppression.level();
  heldBack_ = chosen == NoiseSuppressionLevel::high && choices_.highReadiness.value() != HighReadiness::ready;
  return heldBack_ ? NoiseSuppressionLevel::medium : chosen;
}

void LiveKitRoomMedia::highReadinessChanged(HighReadiness readiness) {
  if (readiness != HighReadiness::ready || !heldBack_) return;
  heldBack_ = false;
  // The choice is read again because the user may have left High since the join. Without a holder
  // there is nothing to raise, and the next join works out its own level.
  if (holder_ && choices_.noiseSuppression.level() == NoiseSuppressionLevel::high) {
    runDetached(QStringLiteral("raising noise suppression to High"), raiseToHigh(&controller_));
  }
}

}  // namespace ravok::roommedia
