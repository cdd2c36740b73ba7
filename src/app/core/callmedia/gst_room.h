#pragma once
// A room on the SFU through GStreamer: one pipeline per room holding two webrtcbins (the publisher
// connection, which offers, and the subscriber connection, which the SFU offers to), the sending
// and receiving chains of the tracks, and the room's playback (voices → echo probe → sink, started
// with the first received audio track; the voices mixed from the second). The signal client
// carries the SFU's protocol; this class turns its messages into the room's objects and events and
// calls the hooks where the coverage rules apply.
//
// Threads: main thread only, as media_room.h says. GStreamer's threads reach the room only by
// posting to the main thread through a shared link that disconnect() cuts: nothing of an old
// connection is published after it. Negotiations of the publisher connection take turns.
//
// Leaving: disconnect() cuts the link at once and stops the pipeline on a thread of its own, so a
// leave stuck in GStreamer never blocks the main thread; its task completes when that thread is
// done.

#include <gst/gst.h>

#include <QHash>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/serial_gate.h"
#include "core/callmedia/engine_seams.h"
#include "core/callmedia/gst_participants.h"
#include "core/callmedia/receive_chain.h"
#include "core/callmedia/send_chain.h"
#include "core/callmedia/signal_client.h"
#include "core/callmedia/voice_playback.h"
#include "core/callmedia/webrtc_peer.h"
#include "core/calls/media/media_engine.h"

namespace ravok::callmedia {

class GstRoom final : public QObject, public calls::media::MediaRoom {
  Q_OBJECT
 public:
  GstRoom(calls::media::RoomOptions options, std::shared_ptr<const EngineSeams> seams, QSslConfiguration signalTls,
          std::function<std::optional<calls::media::MediaDevice>()> audioOutput, QObject* parent = nullptr);
  ~GstRoom() override;

  // Plays on another PulseAudio sink from now on, moving the playing stream (a seam's sink stays).
  void moveAudioOutput(const QString& pulseName);

  QCoro::Task<void> connect(QString url, QString token, calls::media::ConnectOptions options) override;
  QCoro::Task<void> disconnect() override;
  calls::media::RoomConnectionState connectionState() const override { return state_; }
  std::shared_ptr<calls::media::LocalParticipant> localParticipant() const override { return local_; }
  QList<std::shared_ptr<calls::media::RemoteParticipant>> remoteParticipants() const override;
  const calls::media::RoomOptions& options() const override { return options_; }
  bool usesFrameEncryption() const override { return options_.frameKeys != nullptr; }
  void setOwnKeyIndex(int index) override;
  Broadcast<calls::media::RoomEvent>& events() override { return events_; }
  Broadcast<calls::media::RoomChanged>& changes() override { return changes_; }

  // --- for the participants and publications ---
  bool isOpen() const { return !closing_ && state_ != calls::media::RoomConnectionState::disconnected; }
  QCoro::Task<std::shared_ptr<calls::media::LocalPublication>> publish(
      std::shared_ptr<calls::media::LocalTrack> track, QString codec, int maxBitrate,
      std::optional<calls::media::VideoLayerPreset> layer);
  QCoro::Task<void> unpublish(QString trackId);
  QCoro::Task<void> sendAttributes(QMap<QString, QString> attributes);
  QCoro::Task<void> requestSubscription(GstRemotePublication& publication, bool subscribed);
  QCoro::Task<void> requestEnabled(GstRemotePublication& publication, bool enabled);
  QCoro::Task<std::shared_ptr<calls::media::LocalPublication>> enableMicrophone(
      calls::media::AudioCaptureOptions options);

 private:
  // What GStreamer's threads share with the room: cut by disconnect().
  struct Link {
    std::atomic<bool> open{true};
    QPointer<GstRoom> room;  // read on the main thread only
    std::mutex mutex;
    QHash<QString, ReceiveInfo> mids;                      // subscriber mid -> track
    QHash<int, ReceiveInfo> mlines;                        // subscriber section index -> track
    QHash<QString, std::shared_ptr<ReceivedMedia>> media;  // by track sid
    // Where the received voices play; made before the chains, which use it, and gone after them.
    std::unique_ptr<VoicePlayback> voices;
    std::map<QString, std::unique_ptr<ReceiveChain>> chains;  // by track sid
    GstElement* pipeline = nullptr;
    std::vector<GstElement*> playback;  // after the mixer → … → output, held until `playing`
    bool playing = false;               // under the mutex
    std::shared_ptr<calls::media::FrameKeyProvider> keys;
    std::shared_ptr<const EngineSeams> seams;
  };

  struct Pending {
    QHash<QString, std::optional<livekit::TrackInfo>> published;  // by cid
    std::optional<QString> publisherAnswer;
    bool iceRestart = false;
  };

  void post(calls::media::RoomEvent event);
  void postFromStream(std::function<void(GstRoom&)> work);
  // From any thread: runs `work` on the main thread if the link is still open then.
  static void postVia(std::weak_ptr<Link> link, std::function<void(GstRoom&)> work);
  void buildPipeline(const livekit::JoinResponse& join, const QList<calls::media::IceServer>& extraIceServers);
  void teardownMedia(std::function<void()> done);
  void onResponse(const livekit::SignalResponse& response);
  void onLost(const QString& why);
  void applyJoin(const livekit::JoinResponse& join, bool announce);
  void applyParticipant(const livekit::ParticipantInfo& info, bool announce);
  void removeParticipant(const QString& sid);
  void subscriberOffer(const livekit::SessionDescription& offer);
  QCoro::Task<void> answerSubscriber(std::weak_ptr<Link> link, QString sdp);
  void trackArrived(const QString& trackSid);
  void remoteCryptorState(const QString& trackSid, calls::media::FrameCryptorState state);
  void speakersChanged(const livekit::SpeakersChanged& speakers);
  void sendCandidate(livekit::SignalTarget target, int mline, const QString& candidate);
  void finish(calls::media::DisconnectReason reason);
  QCoro::Task<void> negotiatePublisher();
  QCoro::Task<void> reconnect(bool full);
  QCoro::Task<void> republish();
  // After a resume: what this side holds of the session, so that the SFU can check its own.
  void sendSyncState();
  std::shared_ptr<GstRemoteParticipant> remoteBySid(const QString& sid) const;
  std::pair<std::shared_ptr<GstRemoteParticipant>, std::shared_ptr<GstRemotePublication>> publicationOf(
      const QString& trackSid) const;
  void scheduleChange();

  calls::media::RoomOptions options_;
  std::shared_ptr<calls::media::MediaHooks> hooks_;
  std::shared_ptr<const EngineSeams> seams_;
  QSslConfiguration signalTls_;
  std::function<std::optional<calls::media::MediaDevice>()> audioOutput_;
  calls::media::RoomConnectionState state_ = calls::media::RoomConnectionState::disconnected;
  bool closing_ = false;
  QString url_;
  QString token_;
  calls::media::ConnectOptions connectOptions_;

  std::unique_ptr<SignalClient> signal_;
  GstElement* pipeline_ = nullptr;
  GstElement* mixer_ = nullptr;
  QString echoProbeName_;
  std::unique_ptr<WebrtcPeer> publisher_;
  std::unique_ptr<WebrtcPeer> subscriber_;
  std::shared_ptr<Link> link_;
  std::map<QString, std::unique_ptr<SendChain>> sendChains_;  // by track id
  SerialGate publisherTurns_;
  std::unique_ptr<Pending> pending_;
  bool reconnecting_ = false;
  int ownKeyIndex_ = -1;

  std::shared_ptr<GstLocalParticipant> local_;
  QList<std::shared_ptr<GstRemoteParticipant>> remotes_;
  QStringList speakers_;
  Broadcast<calls::media::RoomEvent> events_;
  Broadcast<calls::media::RoomChanged> changes_;
  QTimer changeTimer_;
};

}  // namespace ravok::callmedia
