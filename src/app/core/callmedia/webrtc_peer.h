#pragma once
// One webrtcbin in a pipeline, driven from the main thread: offers and answers (each set as the
// local description before it is returned), remote descriptions, trickled candidates, sending
// pads with fixed codec preferences, and the connection state. The engine's client rooms and the
// loopback SFU both use it.
//
// Threads: every method on the owner's (main) thread. Tasks complete there; iceCandidate and
// stateChanged are emitted there, after the call that caused them. `onIncomingPad` alone runs on a
// GStreamer thread, as webrtcbin adds the pad: it must link the pad before it returns.
// Failures: tasks throw std::runtime_error with webrtcbin's text ("the offer could not be made:
// ..."). After close() nothing more is emitted.
//
// No peer asks the network's router for port mappings (UPnP): a desktop client has no business
// opening ports on a home router, and its discovery multicasts to the whole network. With
// RAVOK_ICE_LOOPBACK_ONLY=1 in the environment (every test sets it, for itself and the processes it
// starts) a peer must gather on 127.0.0.1 alone with UPnP off and loopback ICE servers only: one
// made otherwise, or offering a candidate outside 127.0.0.0/8, ends the process at once with a line
// naming it ("ICE left loopback: ..."), so that the test fails wherever the peer lives. A remote
// candidate outside 127.0.0.0/8 (a name too), trickled or in a remote description, is dropped
// there with a line in the log naming it, and never tried.

#include <gst/gst.h>

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/calls/media/media_types.h"
#include "core/calls/media/ravok_start_bitrate.h"

namespace ravok::callmedia {

class WebrtcPeer : public QObject {
  Q_OBJECT
 public:
  // Adds a webrtcbin named `name` to `pipeline`, which holds it from then on. A loopback peer
  // gathers candidates on 127.0.0.1 alone (which ICE otherwise never offers).
  WebrtcPeer(GstElement* pipeline, const QString& name, const QList<calls::media::IceServer>& iceServers,
             bool loopback = false, QObject* parent = nullptr);
  ~WebrtcPeer() override;

  GstElement* webrtcbin() const { return webrtcbin_; }

  QCoro::Task<QString> createOffer(bool iceRestart = false);
  QCoro::Task<QString> createAnswer();
  QCoro::Task<void> setRemoteDescription(calls::media::SdpType type, QString sdp);
  void addIceCandidate(int mline, const QString& candidate);
  // The remote description in force, as webrtcbin holds it; empty before one is set.
  QString remoteDescription() const;
  // The latest description of either side, pending or in force; empty before one is set.
  QString latestDescription(bool local) const;
  // The mid of a section of the latest local (else remote) description, or empty: webrtcbin names
  // a candidate's section by its index alone.
  QString midAt(int mline) const;

  // A send-only transceiver whose codec preferences are `caps` (which must name payload, ssrc and
  // any header extensions); returns its sink pad, owned by webrtcbin.
  GstPad* addSender(const GstCaps* caps);
  // The mid of the transceiver behind a pad of webrtcbin, once negotiated.
  static QString midOf(GstPad* pad);
  // The index of the transceiver's section in the description, or -1 (known as webrtcbin adds a
  // received stream's pad, when the mid may not be yet).
  static int mlineOf(GstPad* pad);

  GstWebRTCPeerConnectionState connectionState() const { return shared_->state.load(); }
  // True from the moment the connection first stood (ICE and DTLS up) on, readable on any thread
  // and after this object is gone. Until then webrtcbin holds what is pushed into a sender's pad
  // inside, the pushing thread with it, until DTLS is up.
  std::shared_ptr<const std::atomic<bool>> connectedOnce() const {
    return std::shared_ptr<const std::atomic<bool>>(shared_, &shared_->connectedOnce);
  }

  // Emitted no more, and incoming pads no more handed on.
  void close();

  // Called on a GStreamer thread as a received stream's pad appears, until close(); it may run
  // after this object is gone, so it must not hold it. The pad answers codec queries with
  // anything, whatever it is linked to: a receiver takes its transceiver's codec preferences.
  void setIncomingPad(std::function<void(GstPad* pad)> handler);

  // Whether ICE may ask the network's router for port mappings (UPnP): false once made, unless
  // webrtcbin's ICE is not libnice's (then nothing tells).
  bool mapsPorts() const;

 signals:
  void iceCandidate(int mline, const QString& candidate);
  void stateChanged(GstWebRTCPeerConnectionState state);

 private:
  // Coroutines: their texts are taken by value, as a caller's temporaries end before they resume.
  QCoro::Task<QString> describe(const char* signal, const char* field, QString what, GstStructure* options);
  void prepareReceivers(const QString& offer);
  QCoro::Task<void> setDescription(const char* signal, GstWebRTCSDPType type, QString sdp, QString what);

  // What the signal handlers share with this object.
  struct Shared {
    QString name;
    bool keptToLoopback = false;  // made under RAVOK_ICE_LOOPBACK_ONLY: every candidate on 127.0.0.0/8
    std::atomic<bool> open{true};
    std::atomic<GstWebRTCPeerConnectionState> state{GST_WEBRTC_PEER_CONNECTION_STATE_NEW};
    std::atomic<bool> connectedOnce{false};
    std::mutex mutex;
    std::function<void(GstPad*)> onIncomingPad;
  };
  // Runs `work` on the main thread if the peer is still open then.
  static void onMainThread(WebrtcPeer* peer, std::shared_ptr<Shared> shared, std::function<void(WebrtcPeer&)> work);

  GstElement* webrtcbin_ = nullptr;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Whether an ICE candidate line ("candidate:1 1 UDP 2015363327 127.0.0.1 41234 typ host") offers
// an address on 127.0.0.0/8; false for any other address and for a line that names none.
bool isLoopbackCandidate(const QString& candidate);

// An ICE server's address as webrtcbin takes it ("stun://host:port", "turn://host:port?transport=tcp"
// without the credentials), read from the forms a service hands out: "stun:host[:port]",
// "stuns:", "turn:host[:port][?transport=udp|tcp]", "turns:", also with "//" before the host, and
// an IPv6 host in brackets. The port defaults to 3478 (5349 for stuns and turns). Nullopt for
// another scheme, a missing host or a port outside 1–65535.
struct IceServerAddress {
  QString scheme;  // "stun", "stuns", "turn" or "turns"
  QString host;    // IPv6 without its brackets
  int port = 0;
  QString query;  // "transport=tcp" or empty

  QString hostPort() const;
};
std::optional<IceServerAddress> iceServerAddressOf(const QString& address);

}  // namespace ravok::callmedia
