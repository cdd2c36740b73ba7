#pragma once
// The one holder of this device's one-to-one call, voice or video, for the whole process. It feeds
// the call engine's pure state machine (CallSession::apply) and sends the control each step asks
// for, and adds what a pure machine cannot hold: the ring (45 s) and connect (30 s) timers on its
// clock, the call's id and media-key seeds, the room lease, the native call service of phones,
// the own microphone, route, camera and share, and the failure the screens show. Screens, the
// strip, the shell's observer and the doorbell read its states; they and other rooms change it
// only through events.
//
// Main thread. Every event's handler starts at once and handlers interleave at their waits, so
// each one reads the state again after a wait and acts only while its call (by id), its lease or
// its conversation is still the current one. A state equal to the current one is not announced;
// once closed it announces nothing. Failures of the network, the room and the native side become
// a CallFailure in the state or are dropped; no handler's error leaves the holder.

#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/clock.h"
#include "core/base/state_holder.h"
#include "core/calls/active_call_probe.h"
#include "core/calls/call_corner_layout.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/native_call_pieces.h"
#include "core/roommedia/participant_volumes.h"
#include "core/roommedia/share_runner.h"
#include "core/settings/simple_settings.h"
#include "core/storage/audio_prefs.h"
#include "core/storage/token_storage.h"
#include "features/calls/bloc/call_bloc_events.h"
#include "features/calls/bloc/call_bloc_state.h"
#include "features/calls/bloc/call_ports.h"

namespace ravok::callscreens {

class CallBloc final : public Bloc<CallBlocState, CallBlocEvent> {
  Q_OBJECT
 public:
  static constexpr Millis kRingTimeout{45'000};
  static constexpr Millis kConnectTimeout{30'000};

  struct Dependencies {
    CallSignaling* signaling = nullptr;
    roommedia::RoomMedia* media = nullptr;
    // 32 random bytes (CallCrypto::generateSeed).
    std::function<crypto::SecretBytes()> newSeed;
    MicPermissionGateway* microphone = nullptr;
    storage::SignedInDevice* signedIn = nullptr;
    // None: no native side (the desktop's).
    CallNativeSide* native = nullptr;
    // The window's hidden flag, for the camera's pause (off on the desktop).
    roommedia::CameraPause::WindowHidden windowHidden;
    // Both optional: without them no participant's playback volume is applied.
    storage::LocalAudioPrefs* audioPrefs = nullptr;
    settings::OutputVolumeService* outputVolume = nullptr;
    // None: the desktop's router, which routes nothing.
    roommedia::CallAudioRouter* audioRouter = nullptr;
    // Whether this platform's media can be frame-encrypted; none: it can.
    std::function<bool()> frameEncryption;
    // A new call id (UUID version 4); none: QUuid's.
    std::function<QString()> newCallId;
    Clock* clock = &Clock::system();
  };

  explicit CallBloc(Dependencies deps, QObject* parent = nullptr);
  ~CallBloc() override;

  // Cancels every subscription and timer and lets go of the camera pause and the volumes; the
  // lease is not released (quitting hangs up first).
  void close() override;

  // The corner of the floating call tiles; bottom right at the start of every call. The screens
  // read and write it.
  calls::CallStackCorner stackCorner() const { return stackCorner_; }
  void setStackCorner(calls::CallStackCorner corner);
  // The call id every message, lease and camera of the call refers to; none between calls.
  const std::optional<QString>& currentCallId() const { return callId_; }
  // The signed-in user's id, kept for the next call; forgotten when the session ends, so that a
  // second account's glare does not compare with the first's.
  const std::optional<QString>& ownUserId() const { return selfUserId_; }
  void forgetOwnUser() { selfUserId_.reset(); }
  roommedia::RoomMedia& media() const { return *deps_.media; }
  // The lease of the current call, for tests and the share box; none before the call connects.
  const std::shared_ptr<roommedia::RoomLease>& lease() const { return lease_; }

 signals:
  void stackCornerChanged();

 protected:
  QCoro::Task<void> handle(CallBlocEvent event) override;
  EventMode modeOf(const CallBlocEvent&) const override { return EventMode::Concurrent; }

 private:
  // Every state change goes through here; the shared window's sizes follow the share.
  void put(CallBlocState next);
  void onChange();
  // A fresh state for a new call: the session and name, everything else at its start.
  CallBlocState fresh(calls::CallSession session, std::optional<QString> name) const;
  const calls::CallSession& session() const { return state().session; }
  bool isCurrent(const QString& callId) const { return callId_ && *callId_ == callId; }
  bool stillRinging(const QString& callId) const;
  bool shareStillBelongs(const std::optional<QString>& callId) const;
  QCoro::Task<void> primeSelfUserId();

  // --- native presses (call_bloc.cpp) ---
  void onNativePress(const QString& callId, roommedia::NativePress press);
  void applyNativePress(roommedia::NativePress press);
  void onNativeEnd(const QString& callId);

  // --- the call's course (call_flow.cpp) ---
  QCoro::Task<void> onPlaceCall(CallPlaceCall event);
  QCoro::Task<void> onSignalingInvite(roommedia::CallSignalEvent signal);
  QCoro::Task<void> onInvite(roommedia::CallSignalEvent invite);
  QCoro::Task<void> onCallKey(roommedia::CallSignalEvent key);
  QCoro::Task<void> onGlare(roommedia::CallSignalEvent invite, calls::CallTransition step);
  QCoro::Task<void> onSignalingControl(roommedia::CallControlEvent control);
  QCoro::Task<void> onAcceptIncoming();
  QCoro::Task<void> onDeclineIncoming(bool alreadySent);
  QCoro::Task<void> onCancelOutgoing();
  QCoro::Task<void> onHangup();
  QCoro::Task<void> onRingRefused(QString callId, bool blocked);
  QCoro::Task<void> onRingTimeoutFired();
  QCoro::Task<void> onConnectTimeoutFired();
  QCoro::Task<void> onMediaConnected();
  QCoro::Task<void> onMediaError(internal::MediaError error);
  QCoro::Task<void> onMediaLost();
  QCoro::Task<void> onLeaseEnded(internal::LeaseEnded ended);
  QCoro::Task<void> onPeerLeftRoom();
  void onReset();
  // The own decline, cancel or hang-up: the step, its message (unless the native side sent it) and
  // the tear-down.
  QCoro::Task<void> endLocally(calls::CallEvent event, bool alreadySent = false);
  QCoro::Task<void> enterConnecting();
  QCoro::Task<void> endMicDenied();
  void takeLease(std::shared_ptr<roommedia::RoomLease> lease);
  QCoro::Task<void> watchLeaseEnd(std::shared_ptr<roommedia::RoomLease> lease);
  void bindRoomWatchers(const QString& callId);
  void unbindRoomWatchers();
  QCoro::Task<void> endAsConnectFailure(CallFailure failure, std::exception_ptr request);
  QCoro::Task<void> endRingUnsent(calls::CallEvent event, CallFailure failure, QString callId);
  void noticeIfMissed(calls::CallState before, const calls::CallSession& after);
  // Sends the step's control (under `callId` when given, else the current one); false when the
  // send failed.
  bool runEffect(const calls::CallSideEffect& effect, const std::optional<QString>& callId = std::nullopt);
  QCoro::Task<void> teardown(std::optional<callbridge::CallEndCause> cause = std::nullopt);
  QCoro::Task<void> readAudioRoutes(QString callId);
  void takeSound();
  void clearPerCallFields();
  void startRingTimer();
  void startConnectTimer();

  // --- the media controls (call_media_controls.cpp) ---
  QCoro::Task<void> onToggleMute();
  QCoro::Task<void> onAudioFocusChanged(bool lost);
  QCoro::Task<void> onSetAudioRoute(CallAudioRoute route);
  void onAudioRouteUpdated(const callbridge::AudioRouteState& routes);
  void onReconnectingChanged(bool reconnecting);
  QCoro::Task<void> onCameraToggled();
  QCoro::Task<void> onCameraFlipped();
  QCoro::Task<void> onShareBoxRequested(CallShareBoxRequested event);
  QCoro::Task<void> onMonitorsRequested();
  QCoro::Task<void> onShareRequested(CallShareRequested event);
  QCoro::Task<void> onShareSoundRequested(bool on);
  QCoro::Task<void> onShareMonitorRequested(QString sourceId);
  QCoro::Task<void> onShareQualityRequested(calls::ShareQuality quality);
  QCoro::Task<void> onShareStopRequested();
  QCoro::Task<void> onShareResized(calls::ShareFrameSize size);
  QCoro::Task<void> onScreenLockChanged(bool locked);
  bool cameraCanRun() const;
  // The camera of the current call; without one, verbs whose start fails.
  std::shared_ptr<roommedia::CameraVerbs> camera();
  void bindCameraPause();
  void unbindCameraPause();
  // The current lease's runner, else the empty room's. Shared: an operation under way keeps its
  // runner while the lease goes.
  std::shared_ptr<roommedia::ShareRunner> runner();
  using ShareStep =
      std::function<QCoro::Task<roommedia::LocalShareState>(roommedia::ShareRunner&, roommedia::LocalShareState)>;
  // Runs one step of the share (marking it pending first when asked) and keeps its result while
  // it still belongs to the call it was asked for; otherwise drops it, stopping a share it left
  // running when `stopOrphan`.
  QCoro::Task<void> runShare(ShareStep step, bool markPending, bool stopOrphan);

  Dependencies deps_;
  NoCallNativeSide noNative_;
  roommedia::NoCallAudioRouter noRouter_;
  CallNativeSide& native_;
  roommedia::CallAudioRouter& router_;

  // Per call.
  std::optional<QString> callId_;
  std::optional<QString> selfUserId_;
  std::optional<crypto::SecretBytes> ownSeed_;
  std::optional<crypto::SecretBytes> peerSeed_;
  std::optional<QString> peerUser_;
  std::optional<qint64> peerDevice_;
  qint64 peerKeyVersion_ = 0;
  TimerHandle ringTimer_;
  TimerHandle connectTimer_;
  bool peerSeen_ = false;
  bool soundTaken_ = false;
  calls::CallStackCorner stackCorner_ = calls::CallStackCorner::bottomRight;
  roommedia::NativePressBuffer presses_;

  // The lease and what was made with it.
  std::shared_ptr<roommedia::RoomLease> lease_;
  std::shared_ptr<roommedia::ShareRunner> shareRunner_;
  std::shared_ptr<roommedia::ShareRunner> noRoomRunner_;
  Subscription leaseReconnecting_;
  Subscription leaseShareEnds_;
  Subscription presence_;
  std::unique_ptr<roommedia::ParticipantVolumes> volumes_;
  std::unique_ptr<roommedia::CameraPause> cameraPause_;
  std::optional<QString> followedShareKey_;
  Subscription shareSizes_;

  std::vector<Subscription> sources_;
};

// The probe other rooms ask before they take the device's room.
class CallBlocActiveCallProbe final : public calls::ActiveCallProbe {
 public:
  explicit CallBlocActiveCallProbe(CallBloc& bloc) : bloc_(&bloc) {}
  bool isCallActive() const override;
  bool isOnCall() const override;

 private:
  QPointer<CallBloc> bloc_;
};

}  // namespace ravok::callscreens
