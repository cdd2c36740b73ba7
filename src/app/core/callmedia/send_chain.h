#pragma once
// The sending chain of one published track, inside its room's pipeline:
//
//   audio: source → convert → 48 kHz mono → 10 ms frames → webrtcdsp → capture hook → talk gate
//          → Opus (20 ms, no DTX) → appsink
//   share sound: the desktop's sound without the app's own (share_sound.h) → appsrc → … → 10 ms
//          frames → the gate → Opus for any sound, not voice: no webrtcdsp, no capture hook (the
//          microphone's noise suppression would take music for noise)
//   video: source → convert → scale → rate → I420 at the encoding's size → VP8 or VP9 → appsink
//
// then, on the encoder's thread: the frame cryptor, our RTP packetizer, a pad of ours → webrtcbin.
// A keyframe request that reaches that pad (a PLI from the SFU) is carried across the break to
// the encoder. Frames are dropped while the track holds them (muted, silenced, stopped), and
// nothing leaves without a key when the room encrypts.
//
// Threads: made, changed and destroyed on the main thread; frames flow on GStreamer's threads.
// `cryptorChanged` is called on the streaming thread; it is given to the constructor, as frames
// may flow before the constructor returns. Failures: the constructor throws
// std::runtime_error when an element is missing or will not link.

#include <gst/gst.h>

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/callmedia/engine_seams.h"
#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/rtp_packetizer.h"
#include "core/calls/media/frame_crypto.h"

namespace ravok::callmedia {

class ShareSoundCapture;
class WebrtcPeer;

struct SendSettings {
  QString codec;  // "opus", "vp8" or "vp9"
  RtpStream stream;
  bool dtx = false;
  int maxBitrate = 0;                    // bits per second; 0: the codec's default
  calls::media::VideoLayerPreset layer;  // video: the one encoding's size, rate and bit rate
  QString echoProbeName;                 // the room's echo probe, for echo cancellation
};

class SendChain {
 public:
  SendChain(GstElement* pipeline, WebrtcPeer& peer, std::shared_ptr<GstLocalTrack> track, SendSettings settings,
            std::shared_ptr<calls::media::FrameCryptor> cryptor, std::shared_ptr<const EngineSeams> seams,
            std::function<void(calls::media::FrameCryptorState)> cryptorChanged = {});
  ~SendChain();
  SendChain(const SendChain&) = delete;
  SendChain& operator=(const SendChain&) = delete;

  const SendSettings& settings() const { return settings_; }
  // The sink pad of webrtcbin this chain feeds (its transceiver's mid names the track).
  GstPad* webrtcPad() const { return webrtcPad_; }
  calls::media::FrameCryptor* cryptor() const { return cryptor_.get(); }
  // The sender's one encoding as it stands, and a change of it (size, rate, bit rate, active).
  calls::media::RtpEncoding encoding() const;
  void applyEncoding(const calls::media::RtpEncoding& encoding);
  // Captures anew from the track's current options.
  void rebuildSource();
  // The captured audio's level, 0..1 (audio only).
  double audioLevel() const { return audioLevel_.load(); }

 private:
  struct Probe;
  void buildAudio();
  void buildVideo();
  void watchCapturedSize(GstElement* afterSource);
  void watchPreview(GstElement* beforeEncoder);
  GstElement* makeSource();
  void addSource();
  GstElement* add(const char* factory, const char* name = nullptr);
  void onEncoded(GstBuffer* buffer);
  void send(GstBuffer* encoded, crypto::ByteView frame);
  static GstFlowReturn newSample(GstElement* sink, gpointer data);

  bool sharesSound() const { return track_->source() == calls::media::TrackSource::screenShareAudio; }

  GstElement* pipeline_;
  std::shared_ptr<GstLocalTrack> track_;
  SendSettings settings_;
  std::shared_ptr<calls::media::FrameCryptor> cryptor_;
  std::shared_ptr<const EngineSeams> seams_;
  const std::function<void(calls::media::FrameCryptorState)> cryptorChanged_;
  std::vector<GstElement*> elements_;
  GstElement* source_ = nullptr;
  GstElement* afterSource_ = nullptr;
  // The camera is the moving test pattern (no camera device).
  bool testPattern_ = false;
  GstElement* encoder_ = nullptr;
  GstElement* sizeFilter_ = nullptr;
  GstElement* appsink_ = nullptr;
  GstPad* sender_ = nullptr;  // ours, linked to webrtcPad_
  GstPad* webrtcPad_ = nullptr;
  std::shared_ptr<const std::atomic<bool>> connected_;  // the peer's connection stood once
  // Video frames were dropped while webrtcbin held its pad.
  std::atomic<bool> missedFrames_{false};
  std::mutex packetizerMutex_;
  RtpPacketizer packetizer_;
  std::atomic<double> audioLevel_{0.0};
  std::atomic<int> levelDbov_{127};
  calls::media::RtpEncoding encoding_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  // A share's sound, feeding the source (an appsrc) from PulseAudio's thread; stopped before the
  // source goes.
  std::unique_ptr<ShareSoundCapture> shareSound_;
};

}  // namespace ravok::callmedia
