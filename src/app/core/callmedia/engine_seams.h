#pragma once
// What the GStreamer engine takes from outside at its edges: the capture sources and the playback
// sink (the platform's by default: PulseAudio, a camera or a test pattern, the X screen), and
// observers of the media at its points of interest. Tests put a tone or a pattern in place of a
// device and watch what comes out; the app leaves every member empty.
//
// Threads: factories are called on the main thread; observers on GStreamer's streaming threads
// (unless said otherwise), and must be quick and thread-safe.

#include <gst/gst.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "core/calls/media/media_types.h"

namespace ravok::callmedia {

struct EngineSeams {
  // A source of raw audio for a microphone track (any format; the engine converts).
  std::function<GstElement*(const calls::media::AudioCaptureOptions&)> microphoneSource;
  // A source of raw video for a camera track.
  std::function<GstElement*(const calls::media::VideoCaptureOptions&)> cameraSource;
  // The sink of a room's mixed playback; none: PulseAudio's, on the chosen output.
  std::function<GstElement*(const std::optional<calls::media::MediaDevice>& output)> playbackSink;
  // Off, the microphone's frames skip the process's capture stack. The stack serves the one
  // microphone of a process; a second engine in one test process, standing for another device,
  // must not feed its frames through the first one's noise suppression.
  bool passesCaptureStack = true;

  // The encoder's output of a local track, before the cryptor.
  std::function<void(const QString& trackId, const QByteArray& frame)> encodedFrame;
  // Every received frame at the cryptor: the sealed bytes as they came (valid during the call only),
  // what they opened to (null: refused), and the cryptor's state after it.
  std::function<void(const QString& trackSid, const QByteArray& sealed, const QByteArray* opened,
                     calls::media::FrameCryptorState state)>
      receivedFrame;
  // Decoded audio of a received track: 48 kHz mono 16-bit samples.
  std::function<void(const QString& trackSid, const qint16* samples, int count)> decodedAudio;
  // A decoded video frame of a received track.
  std::function<void(const QString& trackSid, int width, int height)> decodedVideo;
  // The SFU's answer to the publisher connection as that connection holds it once it is set
  // (webrtcbin's remote description). On the main thread.
  std::function<void(const QString& sdp)> publisherAnswerSet;
};

}  // namespace ravok::callmedia
