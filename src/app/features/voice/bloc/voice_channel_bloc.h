#pragma once
// The one holder of the user's presence in a voice channel, for the whole app: it keeps the user
// in at most one channel, holds the device's SFU room for it through a channel lease, announces
// joins and leaves ("voice_join", "voice_leave"), hands its frame-key seed to the other members
// and installs theirs (rotating its own after a member who held it left), follows the socket and
// the room through outages (lost, then a rejoin for 120 s), obeys moderators' orders and drives
// mute, deafen, the camera and the screen share of the session.
//
// Main thread. Every event is handled as it arrives and may be suspended while it waits for the
// room, the network or the native side; other events are handled meanwhile, so each handler reads
// the state again after every wait and drops its result when the status, the channel or the held
// lease changed. Timers and subscriptions only add events. Sends that fail (the socket is down)
// are logged or ignored; a failed join becomes a refusal in the state, never an exception.

#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/clock.h"
#include "core/base/state_holder.h"
#include "core/calls/voice_key_ledger.h"
#include "core/roommedia/device_picks.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/participant_volumes.h"
#include "core/roommedia/share_runner.h"
#include "core/settings/simple_settings.h"
#include "core/storage/audio_prefs.h"
#include "core/storage/token_storage.h"
#include "core/sync/voice_presence.h"
#include "features/voice/bloc/voice_channel_events.h"
#include "features/voice/bloc/voice_channel_state.h"
#include "features/voice/bloc/voice_ports.h"
#include "l10n/app_localizations.h"

namespace ravok::voice {

// A moderator's order the holder obeyed, with the name of the channel moved to (never for a
// disconnect).
struct VoiceModerationNotice {
  roommedia::VoiceModerationOrder order;
  std::optional<QString> channelName;
  bool operator==(const VoiceModerationNotice&) const = default;
};

class VoiceChannelBloc final : public Bloc<VoiceChannelState, VoiceChannelEvent> {
  Q_OBJECT
 public:
  static constexpr Millis kSocketDownGrace{30'000};
  static constexpr Millis kRejoinWindow{120'000};
  static constexpr Millis kRotationCoalesce{10'000};
  static constexpr Millis kRotationApply{4'000};
  static constexpr Millis kRotationSettle{10'000};
  static constexpr Millis kServiceStartLimit{5'000};
  static constexpr Millis kBarRefusal{4'000};
  static constexpr Millis kBarRecordingRefusal{10'000};

  struct Dependencies {
    roommedia::RoomMedia* media = nullptr;
    VoiceSignaling* signaling = nullptr;
    sync::VoicePresenceStore* presence = nullptr;
    storage::SignedInDevice* signedIn = nullptr;
    VoiceSocket* socket = nullptr;
    // A user's device ids; a failure leaves that user out of one hand-out.
    std::function<QCoro::Task<QList<qint64>>(QString userId)> listDevices;
    // A call is ringing, connecting or active.
    std::function<bool()> onCall;
    // None: the desktop's, which hears nothing and starts nothing.
    SessionBridge* session = nullptr;
    roommedia::CameraPause::WindowHidden windowHidden;
    // The texts of the effective language.
    std::function<l10n::AppLocalizations()> texts;
    // Both optional: without them no participant's playback volume is applied.
    storage::LocalAudioPrefs* audioPrefs = nullptr;
    settings::OutputVolumeService* outputVolume = nullptr;
    roommedia::VoiceChannelDirectory* directory = nullptr;
    // 32 random bytes.
    std::function<crypto::SecretBytes()> newSeed;
    // Whether this platform's media can be frame-encrypted; none: it can.
    std::function<bool()> frameEncryption;
    Clock* clock = &Clock::system();
  };

  explicit VoiceChannelBloc(Dependencies deps, QObject* parent = nullptr);
  ~VoiceChannelBloc() override;

  // Cancels every timer and subscription; neither sends "voice_leave" nor releases the room
  // (quitting leaves first).
  void close() override;

  // The signed-in user's id as the last join read it; none before the first join, and after
  // forgetOwnUser().
  const std::optional<QString>& ownUserId() const { return ownUserId_; }
  // The session ended (after it left): the next account's screens must not take its tiles for theirs.
  void forgetOwnUser();
  // True while a call is active; else, while the voice session is up, whether the native session
  // service runs. Only mobile builds ask.
  bool isSessionAwake(bool callActive) const;
  [[nodiscard]] Subscription listenModerationNotices(std::function<void(const VoiceModerationNotice&)> listener) {
    return notices_.listen(std::move(listener));
  }
  roommedia::RoomMedia& media() const { return *deps_.media; }

 signals:
  void ownUserChanged();

 protected:
  QCoro::Task<void> handle(VoiceChannelEvent event) override;
  EventMode modeOf(const VoiceChannelEvent&) const override { return EventMode::Concurrent; }

 private:
  enum class RotationPhase { idle, coalescing, applying };
  enum class OwnPlace { notYetSeen, onRoster, dropped };
  struct Occupants {
    QStringList others;          // every occupant's user id but the own, bots included
    QStringList otherBots;       // the bot occupants' ids but the own
    calls::OccupantKinds kinds;  // humans and bots, the own user included
    bool selfPresent = false;
    bool selfServerMuted = false;
  };

  // --- join, leave and the room (voice_channel_bloc.cpp) ---
  QCoro::Task<void> onJoin(VoiceChannelJoinRequested event);
  QCoro::Task<void> join(VoiceChannelJoinRequested event);
  void refused(VoiceJoinRefusal refusal, const QString& channelId);
  void takeLease(std::shared_ptr<roommedia::RoomLease> lease, const QString& channelId);
  QCoro::Task<void> watchLeaseEnd(std::shared_ptr<roommedia::RoomLease> lease);
  QCoro::Task<void> teardown();
  QCoro::Task<void> disconnectRoom(bool waitForRelease);
  QCoro::Task<void> onLeave();
  QCoro::Task<void> onLeaseEnded(internal::LeaseEnded event);
  QCoro::Task<void> onRoomEnded(calls::RoomEnding ending);
  QCoro::Task<void> onClosedByServer(QString channelId);
  QCoro::Task<void> onChannelsNarrowed(VoiceChannelChannelsNarrowed event);
  // Every state change goes through here: the session notification and the share's frame size follow.
  void put(VoiceChannelState next);
  void afterChange();
  QCoro::Task<void> syncSessionNotification();
  Occupants occupantsOf(const QString& channelId) const;
  bool holds(const std::shared_ptr<roommedia::RoomLease>& lease) const { return lease && lease == lease_; }
  roommedia::ShareRunner& runner();
  void newLedger();

  // --- keys, roster and rotation (voice_channel_keys.cpp) ---
  QCoro::Task<void> distribute(calls::VoiceKeyPlan plan);
  QList<VoiceKeyRecipient> exactDevices(const QStringList& identities) const;
  QCoro::Task<void> sendSeedToDevices(const QStringList& identities, qint64 keyVersion);
  bool foldOwnPlace(bool selfPresent);
  QCoro::Task<void> onRoster(QString channelId);
  QCoro::Task<void> rekeyAfterPhantomDeparture();
  QCoro::Task<void> onKey(roommedia::VoiceKeyEvent key);
  void scheduleRotation();
  void startCoalesce();
  QCoro::Task<void> onRotateNow();
  QCoro::Task<void> onRotationApply();
  void resetRotation();

  // --- connection loss and rejoin (voice_channel_loss.cpp) ---
  // True when the own join was said again: the service had dropped this member.
  bool onSocketStateChanged(network::WsConnectionState state);
  QCoro::Task<void> onConnectionLost();
  void rejoin();
  void onRejoinWindowEnded();
  QCoro::Task<void> onCallRoomJoined();
  void onReconnectingChanged(bool reconnecting);
  void closeRejoinWindow();

  // --- the session's controls and moderators' orders (voice_channel_controls.cpp) ---
  QCoro::Task<bool> setMuted(bool muted);
  QCoro::Task<void> onMuteToggled();
  QCoro::Task<void> onDeafenToggled();
  QCoro::Task<void> undeafen(bool unmute);
  QCoro::Task<void> settleDeafen(bool deafened, bool mute);
  QCoro::Task<void> applyOwnServerMute(bool serverMuted);
  QCoro::Task<void> onAudioFocusChanged(bool lost);
  QCoro::Task<void> onCameraToggled();
  QCoro::Task<void> onCameraFlipped();
  QCoro::Task<void> onMonitorsRequested();
  QCoro::Task<void> onShareBoxRequested(VoiceChannelShareBoxRequested event);
  QCoro::Task<void> onShareRequested(VoiceChannelShareRequested event);
  QCoro::Task<void> onShareMonitorRequested(QString sourceId);
  QCoro::Task<void> onShareQualityRequested(calls::ShareQuality quality);
  QCoro::Task<void> onShareSoundRequested(bool withSound);
  QCoro::Task<void> onShareStopRequested();
  void onShareRefusalExpired();
  QCoro::Task<void> onShareResized(calls::ShareFrameSize size);
  QCoro::Task<void> onScreenLockChanged(bool locked);
  void holdOnBar(const roommedia::LocalShareState& share);
  void followShareSize();
  QCoro::Task<void> onDisconnectedByModerator(roommedia::VoiceDisconnectOrder order);
  QCoro::Task<void> onMovedByModerator(roommedia::VoiceMoveOrder order);

  Dependencies deps_;
  DesktopSessionBridge desktopSession_;
  std::optional<QString> ownUserId_;

  // The held lease and what was made with it.
  std::shared_ptr<roommedia::RoomLease> lease_;
  QString leaseChannel_;
  std::unique_ptr<roommedia::ShareRunner> shareRunner_;
  std::unique_ptr<roommedia::ShareRunner> noRoomRunner_;
  std::unique_ptr<roommedia::CameraPause> cameraPause_;
  std::unique_ptr<roommedia::ParticipantVolumes> volumes_;
  Subscription leaseReconnecting_;
  Subscription leaseRestarted_;
  Subscription leaseShareEnds_;

  // Keys and rotation.
  std::unique_ptr<calls::VoiceKeyLedger> ledger_;
  RotationPhase rotation_ = RotationPhase::idle;
  bool rotateAgain_ = false;
  TimerHandle coalesceTimer_;
  TimerHandle applyTimer_;
  TimerHandle settleTimer_;
  OwnPlace ownPlace_ = OwnPlace::notYetSeen;

  bool joining_ = false;
  bool deafenInFlight_ = false;
  bool muteToRestore_ = false;

  // Connection loss and rejoin.
  TimerHandle socketDownTimer_;
  std::optional<qint64> rejoinDeadline_;
  TimerHandle rejoinTimer_;
  bool rejoinInFlight_ = false;
  // The service may not have the own "voice_join": the socket went down since it was sent, or the
  // send failed. Sent again once the socket is back.
  bool joinUnheard_ = false;

  // Share.
  TimerHandle shareRefusalTimer_;
  std::optional<QString> followedShareKey_;
  Subscription shareSizes_;

  // The native session service.
  bool serviceRunning_ = false;
  bool serviceStarting_ = false;
  bool serviceWanted_ = false;
  std::optional<roommedia::SessionNotificationContent> shownContent_;

  Broadcast<VoiceModerationNotice> notices_;
  std::vector<Subscription> sources_;
};

}  // namespace ravok::voice
