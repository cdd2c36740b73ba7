#pragma once
// The receiving chain of one subscribed track, made as webrtcbin adds its pad:
//
//   audio: depayloader → frame cryptor → Opus decoder → 48 kHz mono → volume → the room's voice
//          playback (sound that comes later than the playback waits for plays from when it came)
//   video: VP8 depayloader (asks for a keyframe when it needs one) → frame cryptor → VP8 decoder
//          → BGRx → the track's frame slot
//
// Every frame decrypts, so the cryptor's state is known while the media is switched off; only
// then does the switch (and the hooks' refusal) hold the frame back from the decoder. A frame the
// cryptor refuses never reaches a decoder.
//
// Threads: made on the streaming thread of the pad (it must link before it returns), destroyed on
// the main thread after the pipeline stopped. The callbacks run on streaming threads.

#include <gst/gst.h>

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/callmedia/engine_seams.h"
#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/voice_playback.h"
#include "core/calls/media/frame_crypto.h"

namespace ravok::callmedia {

struct ReceiveInfo {
  QString trackSid;
  QString identity;  // the publisher, whose keys decrypt
  calls::media::TrackKind kind = calls::media::TrackKind::audio;
  calls::media::FrameCodec codec = calls::media::FrameCodec::opus;
  bool vp9 = false;  // video: VP9 (a share) rather than VP8
};

struct ReceiveCallbacks {
  std::function<void(calls::media::FrameCryptorState)> cryptorChanged;
  std::function<void(int width, int height)> frameSizeChanged;
};

class ReceiveChain {
 public:
  ReceiveChain(GstElement* pipeline, GstPad* pad, ReceiveInfo info,
               std::shared_ptr<calls::media::FrameKeyProvider> keys, std::shared_ptr<ReceivedMedia> media,
               VoicePlayback* voices, std::shared_ptr<const EngineSeams> seams, ReceiveCallbacks callbacks);
  ~ReceiveChain();
  ReceiveChain(const ReceiveChain&) = delete;
  ReceiveChain& operator=(const ReceiveChain&) = delete;

  const ReceiveInfo& info() const { return info_; }
  // Asks the publisher for a keyframe (through the SFU).
  void requestKeyframe();

 private:
  GstElement* add(const char* factory);
  static GstPadProbeReturn onFrame(GstPad* pad, GstPadProbeInfo* probe, gpointer data);
  static GstFlowReturn onDecodedVideo(GstElement* sink, gpointer data);
  void keepInTime(GstPad* pad, GstPadProbeInfo* probe);

  GstElement* pipeline_;
  ReceiveInfo info_;
  std::unique_ptr<calls::media::FrameCryptor> cryptor_;
  std::shared_ptr<ReceivedMedia> media_;
  std::shared_ptr<const EngineSeams> seams_;
  ReceiveCallbacks callbacks_;
  std::vector<GstElement*> elements_;
  VoicePlayback* voices_ = nullptr;  // outlives the chain
  GstPad* played_ = nullptr;         // the source pad attached to it
  GstElement* volume_ = nullptr;
  GstPad* sourcePad_ = nullptr;
  // How far this track's sound was moved on for lateness, and since when (running time; -1: no
  // stretch begun) the least lateness seen (streaming thread).
  GstClockTimeDiff shift_ = 0;
  GstClockTimeDiff stretchFrom_ = -1;
  GstClockTimeDiff leastLate_ = 0;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  // Steady milliseconds of the last decoded picture (the chain's making before one) and of the
  // last keyframe request of our own.
  std::atomic<qint64> lastPicture_;
  std::atomic<qint64> lastRequest_{0};
};

}  // namespace ravok::callmedia
