#pragma once
// One app's stand-in for the call and voice state holders, for the calls end-to-end test, until
// those holders land: over the app's own call signalling (holder_stand_ins.h) it places and answers
// calls and hands every session to the app's call holder (whose followers ring and play the call
// sounds), holds the call's and the voice channel's room through the app's room media, takes voice
// keys through a ledger and "voice_key", and is the voice and call holder that the app's toggle
// shortcuts press. It also reads what the room shows of the other side: the sizes its camera and
// its share decode at.
//
// Main thread. Times are the steady clock's milliseconds, which every process of the machine shares.

#include <QHash>
#include <QList>
#include <QSize>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/toggle_shortcuts.h"
#include "holder_stand_ins.h"

namespace ravok::app {
class DesktopApp;
}

namespace ravok::app::test {

qint64 steadyMs();

// The sizes a room of the app decodes a user's camera and share at; empty before a frame.
class DecodedSizes {
 public:
  explicit DecodedSizes(roommedia::LiveKitRoomMedia& media) : media_(media) {}
  QSize cameraOf(const QString& roomKey, const QString& userId);
  QSize shareOf(const QString& roomKey, const QString& userId);

 private:
  QSize watched(const std::shared_ptr<calls::media::RemoteTrack>& track);

  roommedia::LiveKitRoomMedia& media_;
  QHash<const void*, QSize> sizes_;
  std::vector<Subscription> watches_;
};

class CallDriver {
 public:
  explicit CallDriver(DesktopApp& app);
  ~CallDriver();

  // Steady tones pass as they are: no noise suppression (which eats them) and no gain control.
  void plainAudio();

  // The own call rings the peer's devices; false when the peer has none.
  bool placeCall(const QString& conversationId, const QString& peerUserId, const QString& callId, bool video);
  // The ringing call answered: the own seed to the device that rang, the accept, then the room.
  void answer();
  // The call's room with both seeds; the call is connected once it is up.
  void joinCallRoom();
  // Hangs up (or cancels, or declines) and leaves the room.
  void hangUp();
  void leaveRoom();
  const calls::CallSession& session() const { return call_.session(); }
  // The peer's seed has come (with the invite, or the callee's key).
  bool hasPeerKey() const { return call_.peerSeed != nullptr; }

  // Joins the voice channel among `others` (user ids).
  void joinVoice(const QString& channelId, const QString& channelName, const QStringList& others);
  int keysTaken() const { return voiceKeys_.keysTaken(); }
  std::shared_ptr<roommedia::RoomLease> lease() const { return lease_; }

  // What the room decodes of the user's camera and share; empty before a frame.
  QSize cameraSizeOf(const QString& userId);
  QSize shareSizeOf(const QString& userId);

  // While counting, invites are only stamped as they arrive, not rung.
  bool counting = false;
  QList<qint64> inviteArrivals;
  // When the store's messages table had a row added.
  QList<qint64> messageUpdates;
  QList<roommedia::VoiceModerationOrder> orders;
  QStringList closed;

 private:
  class VoiceHolder;
  class CallHolder;

  DesktopApp& app_;
  roommedia::CallSignalingService& calls_;
  roommedia::VoiceChannelSignalingService& voice_;
  roommedia::LiveKitRoomMedia& media_;
  QString ownUser_;
  std::unique_ptr<VoiceHolder> voiceHolder_;
  std::unique_ptr<CallHolder> callHolder_;
  callmedia::test::CallStandIn call_;
  callmedia::test::VoiceKeysStandIn voiceKeys_;
  std::optional<crypto::SecretBytes> ownSeed_;
  std::shared_ptr<roommedia::RoomLease> lease_;
  DecodedSizes sizes_{media_};
  std::unique_ptr<QObject> context_;
  Subscription ordersHeard_, closedHeard_;
};

}  // namespace ravok::app::test
