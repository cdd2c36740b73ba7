#pragma once
// The microphone test's pair: two webrtcbins in one pipeline of this process, the first sending a
// local track to the second, which decodes it through a `level` element and plays it out at the
// received track's volume on the chosen output, through an echo probe of its own that the
// capture's echo cancellation reads, as in a room. Offer, answer and
// candidates go straight across. Statistics carry "audioLevel" (0..1, linear) on both sides: the
// sender's from its capture, the receiver's from `level` (silence once nothing arrives: a muted
// track sends no frames).
//
// Threads: main thread; levels are written by streaming threads (atomics). close() stops the
// pipeline on a thread of its own.

#include <gst/gst.h>

#include <QObject>
#include <atomic>
#include <memory>

#include "core/callmedia/engine_seams.h"
#include "core/callmedia/gst_tracks.h"
#include "core/calls/media/media_engine.h"

namespace ravok::callmedia {

class SendChain;
class WebrtcPeer;

class GstLocalPeerPair final : public QObject, public calls::media::LocalPeerPair {
  Q_OBJECT
 public:
  // The output to play on when the track arrives (none: the system's default).
  using AudioOutput = std::function<std::optional<calls::media::MediaDevice>()>;
  explicit GstLocalPeerPair(std::shared_ptr<const EngineSeams> seams, AudioOutput output = nullptr,
                            QObject* parent = nullptr);
  ~GstLocalPeerPair() override;

  QCoro::Task<void> connect(std::shared_ptr<calls::media::LocalTrack> track) override;
  std::shared_ptr<calls::media::RemoteTrack> receivedTrack() const override { return received_; }
  Broadcast<std::shared_ptr<calls::media::RemoteTrack>>& trackReceived() override { return trackReceived_; }
  QCoro::Task<QList<calls::media::StatsReport>> receiverStats() override;
  QCoro::Task<QList<calls::media::StatsReport>> senderStats() override;
  QCoro::Task<void> close() override;

 private:
  struct Shared;
  std::shared_ptr<const EngineSeams> seams_;
  std::shared_ptr<Shared> shared_;
  GstElement* pipeline_ = nullptr;
  QString echoProbeName_;
  GstElement* echoProbe_ = nullptr;
  std::unique_ptr<WebrtcPeer> sender_;
  std::unique_ptr<WebrtcPeer> receiver_;
  std::unique_ptr<SendChain> chain_;
  std::shared_ptr<GstLocalTrack> track_;
  std::shared_ptr<GstRemoteTrack> received_;
  Broadcast<std::shared_ptr<calls::media::RemoteTrack>> trackReceived_;
};

}  // namespace ravok::callmedia
