#pragma once
// The media side of one room of the loopback SFU: one pipeline, and per participant a receiving
// webrtcbin (the participant's publisher connection) and a sending one (its subscriber
// connection), both gathering on 127.0.0.1 alone, with LiveKit's two data channels where asked.
// Each published track ends in a tee; each subscription is a queue from that tee into the
// subscriber's webrtcbin, so RTP is forwarded as it came (payload, SSRC, payload type and header
// extensions), never decoded. The SFU reads the RFC 6464 audio level of every audio packet, and
// sends a keyframe request (RTCP PLI) to a publisher itself whenever a subscriber asks for one.
//
// Test controls act on a track's packets before the tee: drop or tamper one packet in N, replay an
// old payload under a fresh sequence number, swap neighbours; a tap sees every forwarded payload.
//
// Threads: methods on the main thread; pads arrive and packets flow on GStreamer's threads, which
// read the shared tables under a mutex. Failures: forward() returns false for a track whose
// section is not known yet; GStreamer errors are logged and leave the track silent.

#include <gst/gst.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/callmedia/sdp_sections.h"
#include "core/callmedia/webrtc_peer.h"

namespace ravok::devservice {

// How the SFU mistreats the packets of one track (0: never).
struct SfuHostility {
  int dropEvery = 0;
  int tamperEvery = 0;
  int replayEvery = 0;   // after every N-th packet, an earlier payload again under the next number
  int reorderEvery = 0;  // every N-th packet swaps places with the one after it
};

// What the SFU did to a track's packets since its hostility was last set.
struct SfuMistreated {
  quint64 dropped = 0;
  quint64 tampered = 0;
  quint64 replayed = 0;
  quint64 reordered = 0;
  // The payloads as they left: each tampered one, and each old one sent again. A receiver may lose
  // any of them on the way, or the original of a replay, so it counts per payload what it got.
  QList<QByteArray> tamperedPayloads;
  QList<QByteArray> replayedPayloads;
};

class SfuMedia : public QObject {
  Q_OBJECT
 public:
  explicit SfuMedia(const QString& roomName, QObject* parent = nullptr);
  ~SfuMedia() override;

  // With `dataChannels`, its subscriber connection has LiveKit's two data channels.
  void addParticipant(const QString& participantSid, bool dataChannels);
  void removeParticipant(const QString& participantSid);
  callmedia::WebrtcPeer* publisher(const QString& participantSid) const;
  callmedia::WebrtcPeer* subscriber(const QString& participantSid) const;

  // The section of a published track in its publisher's offer: makes its tee, and the pad of that
  // mid is linked to it when it arrives.
  void setTrackSection(const QString& publisherSid, const QString& trackSid, const callmedia::SdpSection& section);
  void removeTrack(const QString& trackSid);
  bool hasSection(const QString& trackSid) const;
  // Starts forwarding a track to a subscriber's connection (renegotiation is the caller's), with
  // RTX, RED and ulpfec offered beside its codec when `redundancy` is set.
  bool forward(const QString& trackSid, const QString& subscriberSid, bool redundancy = false);
  void stopForwarding(const QString& trackSid, const QString& subscriberSid);
  bool forwards(const QString& trackSid, const QString& subscriberSid) const;
  // Packets of a track that left for a subscriber.
  quint64 forwardedPackets(const QString& trackSid, const QString& subscriberSid) const;
  // The track behind each section of an offer made for a subscriber's connection.
  QMap<QString, QString> subscriberMids(const QString& subscriberSid, const QString& offer) const;
  // Holds back (or resumes) the packets of a forwarded track without renegotiation.
  void setPaused(const QString& trackSid, const QString& subscriberSid, bool paused);
  void requestKeyframe(const QString& trackSid);
  // The keyframe requests a track has had from its subscribers so far.
  int keyframeRequests(const QString& trackSid) const;
  // The track's latest audio level (0 loudest .. 127 silence) of the last `maxAgeMs`, if any.
  std::optional<int> recentLevel(const QString& trackSid, qint64 maxAgeMs) const;

  // Mistreats the track's packets from now on; what the hostility before did, up to this change.
  SfuMistreated setHostility(const QString& trackSid, SfuHostility hostility);
  SfuMistreated mistreated(const QString& trackSid) const;
  // Every forwarded RTP payload with its track (GStreamer threads).
  void setTap(std::function<void(const QString& trackSid, const QByteArray& payload)> tap);

 private:
  struct Track;
  struct Link;
  struct Member;
  void linkPublisherPad(const QString& publisherSid, GstPad* pad);
  static GstPadProbeReturn onPacket(GstPad* pad, GstPadProbeInfo* info, gpointer data);

  GstElement* pipeline_ = nullptr;
  mutable std::mutex mutex_;
  std::map<QString, std::unique_ptr<Member>> members_;
  std::map<QString, std::shared_ptr<Track>> tracks_;
  std::shared_ptr<std::function<void(const QString&, const QByteArray&)>> tap_;
};

}  // namespace ravok::devservice
