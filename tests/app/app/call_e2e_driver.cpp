/*
 * Runs calls and voice channels for the end-to-end tests straight on the app's own signalling and
 * media services, in place of the app's call holder. A call goes from placeCall() or answer() to
 * joinCallRoom() and hangUp(); joinVoice() enters a channel. Both kinds of room are held in the
 * one lease_, from which the toggle holders, the picture sizes and leaveRoom() work. The holders
 * give the app's mute and deafen toggles their state, and the driver records orders, closed
 * channels and arrival times for the tests to read.
 */
#include "call_e2e_driver.h"

#include <chrono>

#include "app/call_holders.h"
#include "app/desktop_app.h"
#include "core/base/task.h"
#include "core/crypto/building_blocks.h"
#include "core/network/auth_api.h"
#include "core/settings/simple_settings.h"
#include "core/storage/app_database.h"
#include "core/storage/token_storage.h"
#include "support/task_helpers.h"

namespace ravok::app::test {

using ravok::test::await;

// Counts from an arbitrary start and does not follow changes to the wall clock, so only
// differences between two readings mean anything.
qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

template <typename T>
T& the(DesktopApp& app, const char* name) {
  return app.registry().ref<T>(QString::fromLatin1(name));
}

}  // namespace

// The voice channel as the toggles see it: in the channel while a voice lease is held; a mute
// silences the lease's microphone.
class CallDriver::VoiceHolder final : public roommedia::VoiceToggleHolder {
 public:
  explicit VoiceHolder(CallDriver& driver) : driver_(driver) {}
  // state_ keeps just the mute and deafen flags; the status is worked out from the lease at each
  // read. A call's lease, or a channel lease that has ended, reads as out.
  roommedia::VoiceToggleState toggleState() const override {
    roommedia::VoiceToggleState state = state_;
    const bool in = driver_.lease_ && driver_.lease_->isChannel() && !driver_.lease_->end();
    state.status = in ? roommedia::VoiceToggleStatus::inChannel : roommedia::VoiceToggleStatus::out;
    return state;
  }
  Broadcast<roommedia::VoiceToggleState>& toggleStates() override { return states_; }
  // The flag flips and is published even without a lease. With one, the change to the room runs
  // detached, so the publish does not wait for it.
  void toggleMute() override {
    state_.muted = !state_.muted;
    if (driver_.lease_) runDetached(QStringLiteral("the mute toggle"), driver_.lease_->setMuted(state_.muted));
    states_.publish(toggleState());
  }
  void toggleDeafen() override {
    state_.deafened = !state_.deafened;
    if (driver_.lease_) runDetached(QStringLiteral("the deafen toggle"), driver_.lease_->setDeafened(state_.deafened));
    states_.publish(toggleState());
  }

 private:
  CallDriver& driver_;
  roommedia::VoiceToggleState state_;
  Broadcast<roommedia::VoiceToggleState> states_;
};

// The call as the toggles see it.
class CallDriver::CallHolder final : public roommedia::CallToggleHolder {
 public:
  explicit CallHolder(CallDriver& driver) : driver_(driver) {}
  roommedia::CallToggleState toggleState() const override {
    roommedia::CallToggleState state;
    state.muted = muted_;
    // No default case, so a compiler with switch warnings on points out a call state added later
    // without a toggle status.
    switch (driver_.session().state) {
      case calls::CallState::idle:
        state.status = roommedia::CallToggleStatus::idle;
        break;
      case calls::CallState::outgoingRinging:
        state.status = roommedia::CallToggleStatus::outgoingRinging;
        break;
      case calls::CallState::incomingRinging:
        state.status = roommedia::CallToggleStatus::incomingRinging;
        break;
      case calls::CallState::connecting:
        state.status = roommedia::CallToggleStatus::connecting;
        break;
      case calls::CallState::active:
        state.status = roommedia::CallToggleStatus::active;
        break;
      case calls::CallState::ended:
        state.status = roommedia::CallToggleStatus::ended;
        break;
    }
    return state;
  }
  Broadcast<roommedia::CallToggleState>& toggleStates() override { return states_; }
  void toggleMute() override {
    muted_ = !muted_;
    if (driver_.lease_) runDetached(QStringLiteral("the call's mute toggle"), driver_.lease_->setMuted(muted_));
    states_.publish(toggleState());
  }

 private:
  CallDriver& driver_;
  bool muted_ = false;
  Broadcast<roommedia::CallToggleState> states_;
};

// The session callback given to call_ uses callHolder_, which therefore has to exist before call_
// can report anything. Members are built in the order the class declares them, not in the order of
// this list. ownUser_ is read with a blocking wait and stays empty when no user id is stored.
CallDriver::CallDriver(DesktopApp& app)
    : app_(app),
      calls_(the<roommedia::CallSignalingService>(app, "CallSignalingService")),
      voice_(the<roommedia::VoiceChannelSignalingService>(app, "VoiceChannelSignalingService")),
      media_(the<roommedia::LiveKitRoomMedia>(app, "LiveKitRoomMedia")),
      ownUser_(await(the<storage::TokenStorage>(app, "TokenStorage").getUserId()).value_or(QString())),
      voiceHolder_(std::make_unique<VoiceHolder>(*this)),
      callHolder_(std::make_unique<CallHolder>(*this)),
      call_(
          calls_,
          [this](const calls::CallSession& session) {
            // The app's call holder gets the session passed in, whereas toggleState() reads the
            // driver's session() for itself.
            app_.callHolder()->setSession(session);
            callHolder_->toggleStates().publish(callHolder_->toggleState());
          },
          [this](const roommedia::CallSignalEvent&) {
            // Invites are timed only while counting is on, and the same flag is handed back to
            // call_ as the callback's answer.
            if (counting) inviteArrivals.append(steadyMs());
            return counting;
          }),
      voiceKeys_(voice_, the<network::DeviceApi>(app, "DeviceApi")),
      context_(std::make_unique<QObject>()) {
  // This driver runs the call itself, beside the app's call holder.
  app_.callHolder()->stopFollowing();
  ordersHeard_ = voice_.listenModerationOrders([this](const roommedia::VoiceModerationOrder& o) { orders.append(o); });
  closedHeard_ = voice_.listenChannelClosed([this](const QString& id) { closed.append(id); });
  // context_ is the connection's receiver, so the connection ends with it and the lambda's use of
  // this cannot outlast it.
  QObject::connect(&the<storage::AppDatabase>(app, "AppDatabase"), &storage::AppDatabase::tablesUpdated, context_.get(),
                   [this](const storage::TableUpdates& updates) {
                     for (const storage::TableUpdate& u : updates) {
                       if (u.table == QLatin1String("messages") && u.kind == storage::UpdateKind::Insert) {
                         messageUpdates.append(steadyMs());
                         // One time per batch, however many messages it holds: an update with
                         // three inserts into "messages" adds a single entry.
                         return;
                       }
                     }
                   });
  app_.setToggleHolders(callHolder_.get(), voiceHolder_.get());
}

CallDriver::~CallDriver() {
  // The app was given plain pointers to holders this driver owns, so they are taken back before
  // the members are destroyed.
  app_.setToggleHolders(nullptr, nullptr);
  leaveRoom();
}

// Turns off the two settings that would reshape the microphone's sound, waiting for each change to
// finish.
void CallDriver::plainAudio() {
  await(the<settings::NoiseSuppressionService>(app_, "NoiseSuppressionService").setLevel(NoiseSuppressionLevel::off));
  await(the<settings::AutoGainControlService>(app_, "AutoGainControlService").setOn(false));
}

// Starts each call with a fresh own seed and without the last peer's, so joinCallRoom() cannot
// pick up a key from an earlier call. The event is fed before the invite goes out, so the session
// already knows the call when an answer arrives. Returns the result of sending the invite.
bool CallDriver::placeCall(const QString& conversationId, const QString& peerUserId, const QString& callId,
                           bool video) {
  ownSeed_ = crypto::randomSecret(32);
  call_.peerSeed.reset();
  call_.feed(calls::CallEventPlaceCall{conversationId, peerUserId, ownUser_, callId, video});
  return await(calls_.sendInvite(callId, conversationId, peerUserId, ownSeed_->view(), video));
}

// Needs a ringing incoming call: the session's call, conversation and peer ids are read without a
// check. The own key is sent, and waited for, before the accept is fed.
void CallDriver::answer() {
  ownSeed_ = crypto::randomSecret(32);
  const calls::CallSession& ringing = call_.session();
  await(calls_.sendOwnKey(*ringing.callId, *ringing.conversationId, call_.peerDevice, *ringing.peerUserId,
                          ownSeed_->view()));
  call_.feed(calls::CallEventLocalAccept{});
}

// Call it once both seeds are there: ownSeed_ from placeCall() or answer(), and the peer's in
// call_. The room gets a clone, so the driver keeps its own seed.
void CallDriver::joinCallRoom() {
  const calls::CallSession& session = call_.session();
  lease_ = media_.joinCall(*session.callId, *session.conversationId, ownSeed_->clone());
  // A peer's identity in the room is the user id, a colon and the device number: user "u7" on
  // device 2 gives "u7:2".
  const QString peer = *session.peerUserId + QLatin1Char(':') + QString::number(call_.peerDevice);
  await(
      lease_->setRemoteKey(*calls::RoomIdentity::parse(peer), crypto::SecretBytes::copyOf(call_.peerSeed->view()), 0));
  // The session is told it is connected only after this wait for the room, which is allowed 20
  // seconds.
  await(lease_->up(), 20000);
  call_.feed(calls::CallEventConnected{});
}

void CallDriver::hangUp() {
  // Each stage ends with its own event: a ringing call is declined or cancelled, a connecting or
  // active one hung up. Idle and ended feed nothing, yet the room is still left below.
  switch (call_.session().state) {
    case calls::CallState::incomingRinging:
      call_.feed(calls::CallEventLocalDecline{});
      break;
    case calls::CallState::outgoingRinging:
      call_.feed(calls::CallEventLocalCancel{});
      break;
    case calls::CallState::connecting:
    case calls::CallState::active:
      call_.feed(calls::CallEventLocalHangup{});
      break;
    case calls::CallState::idle:
    case calls::CallState::ended:
      break;
  }
  leaveRoom();
}

// Can be called again: once the lease is reset, another call does nothing. hangUp() and the
// destructor both rely on this.
void CallDriver::leaveRoom() {
  if (lease_) await(lease_->release(), 10000);
  lease_.reset();
}

// The channel's name is for the window's voice bar, which the real voice holder draws from its own join.
void CallDriver::joinVoice(const QString& channelId, const QString& /*channelName*/, const QStringList& others) {
  voice_.sendJoin(channelId);
  // The own user is added to the people expected in the room; being a set, it stays the same if
  // others already names them.
  QSet<QString> people(others.begin(), others.end());
  people.insert(ownUser_);
  const calls::OccupantKinds kinds{people, {}};
  // The callback opens the media room with the key version and secret that voiceKeys_ hands it. It
  // refers to this method's locals, so it must run before joinVoice() returns.
  lease_ =
      voiceKeys_.join(channelId, others, crypto::randomSecret(32), [&](qint64 keyVersion, crypto::SecretBytes own) {
        return media_.joinChannel(channelId, keyVersion, kinds, std::move(own));
      });
  // The voice status is derived from lease_, which has just changed without a toggle, so listeners
  // must be told here.
  voiceHolder_->toggleStates().publish(voiceHolder_->toggleState());
}

// The first call for a track starts a watch; the size stays an invalid QSize until the track
// reports one. After a report of 1280 by 720, later calls return that. A null track gives an
// invalid size and no watch.
QSize DecodedSizes::watched(const std::shared_ptr<calls::media::RemoteTrack>& track) {
  if (!track) return {};
  const void* key = track.get();
  if (!sizes_.contains(key)) {
    // The entry is made before the watch starts, so a size reported during registration is not
    // overwritten.
    sizes_.insert(key, QSize());
    watches_.push_back(track->watchFrameSize([this, key](int w, int h) { sizes_[key] = QSize(w, h); }));
  }
  return sizes_.value(key);
}

QSize DecodedSizes::cameraOf(const QString& roomKey, const QString& userId) {
  const auto participant = media_.view(roomKey).roomPresence().byUserId(userId);
  return participant ? watched(participant->cameraTrack) : QSize();
}

// Takes the user's first share in the list; without one the size is invalid.
QSize DecodedSizes::shareOf(const QString& roomKey, const QString& userId) {
  for (const calls::RemoteShare& share : media_.view(roomKey).remoteShares()) {
    if (share.userId() == userId) return watched(share.track);
  }
  return {};
}

// Works in a call and in a voice channel alike, as both set lease_; outside a room the size is
// invalid.
QSize CallDriver::cameraSizeOf(const QString& userId) {
  return lease_ ? sizes_.cameraOf(lease_->roomKey(), userId) : QSize();
}

QSize CallDriver::shareSizeOf(const QString& userId) {
  return lease_ ? sizes_.shareOf(lease_->roomKey(), userId) : QSize();
}

}  // namespace ravok::app::test
