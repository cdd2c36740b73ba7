#pragma once
// A real client core for the media tests: the GStreamer engine with a tone (or a moving pattern)
// in place of the microphone (camera), playback into a fake sink (or, with `realDevices`, the
// PulseAudio source and sink the engine picks), and what it decoded kept per received track. It joins through the
// loopback service's token route and SFU like the app, with the app's TLS settings.

#include <QHash>
#include <QSize>
#include <QVector>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/callmedia/gst_engine.h"
#include "core/calls/media/media_engine.h"
#include "tone_fit.h"

namespace ravok::callmedia::test {

namespace media = calls::media;

class CallClient {
 public:
  // A `toneFrequency` of 0 or less makes the microphone white noise. Not `watching`, it keeps nothing of the media and
  // plays into a plain sink, as a benchmark wants: what it costs is the engine's alone.
  // Not `capturing`, its microphone skips the process's capture stack (another client of the process holds it).
  explicit CallClient(QString identity, double toneFrequency = 440.0, bool realDevices = false, bool watching = true,
                      bool capturing = true);
  ~CallClient();

  QString identity;
  std::unique_ptr<GstMediaEngine> engine;
  std::unique_ptr<media::MediaRoom> room;
  // A replay memory of its own: clients of one process stand for different devices.
  std::shared_ptr<media::FrameKeyProvider> keys =
      std::make_shared<media::FrameKeyProvider>(std::make_shared<media::ReplayMemory>());
  std::vector<media::RoomEvent> events;
  // Called on streaming threads with each own frame out of the encoder, and each received frame
  // the cryptor opened; set before join().
  std::function<void(const QByteArray& frame)> onEncoded;
  std::function<void(const QByteArray& frame)> onOpened;
  // Set above 0, the playback sink's thread sleeps this many milliseconds on its next buffer (a
  // device that hangs): the room's pipeline cannot stop until it wakes.
  std::shared_ptr<std::atomic<int>> stallPlaybackMs = std::make_shared<std::atomic<int>>(0);

  // Makes the room (frame-encrypted with `keys`) and joins; events are recorded.
  void join(const QString& url, const QString& token, std::shared_ptr<media::MediaHooks> hooks = nullptr);
  // The tone (or, with real devices, the microphone) as it is, without processing unless asked.
  std::shared_ptr<media::LocalPublication> publishTone(std::optional<media::AudioCaptureOptions> capture = {});
  std::shared_ptr<media::LocalPublication> publishCamera(int width = 640, int height = 360, int fps = 15);
  void leave();

  // What was decoded of the track published by `identity`.
  QVector<qint16> audioFrom(const QString& publisher) const;
  // How many samples of it were decoded, without copying them.
  qsizetype audioCountFrom(const QString& publisher) const;
  // What was decoded of a received track of any room of this engine, and when its first sample
  // came (-1: none yet).
  QVector<qint16> audioOfTrack(const QString& trackSid) const;
  qint64 firstAudioOfTrack(const QString& trackSid) const;
  int videoFramesFrom(const QString& publisher) const;
  QSize videoSizeFrom(const QString& publisher) const;
  // The same of a received video track of any room of this engine.
  int videoFramesOfTrack(const QString& trackSid) const;
  QSize videoSizeOfTrack(const QString& trackSid) const;
  QString trackSidFrom(const QString& publisher, media::TrackKind kind) const;
  // Every encoder output of the own tracks, before the cryptor, and how many were VP8 keyframes.
  QList<QByteArray> encodedFrames() const;
  int keyframesEncoded() const;
  // Frames of the publisher's track that the cryptor opened and refused, and its latest state.
  int framesOpened(const QString& publisher, media::TrackKind kind) const;
  int framesRefused(const QString& publisher, media::TrackKind kind) const;
  media::FrameCryptorState cryptorState(const QString& publisher, media::TrackKind kind) const;
  // Each frame of one received track at the cryptor from now on, in the order it came: its sealed
  // bytes and whether they opened.
  struct ReceivedFrame {
    QByteArray sealed;
    bool opened = false;
  };
  void keepFramesOf(const QString& trackSid);
  QList<ReceivedFrame> keptFrames() const;
  // Every answer of the SFU as the publisher connection holds it once set, in order.
  QStringList publisherAnswers() const;
  // Milliseconds from the client's making to the first decoded sample (frame) of the publisher's
  // track, or -1.
  qint64 firstAudioAt(const QString& publisher) const;
  qint64 firstVideoAt(const QString& publisher) const;
  qint64 now() const;
  template <typename Event>
  int count() const {
    int n = 0;
    for (const auto& e : events) n += std::holds_alternative<Event>(e) ? 1 : 0;
    return n;
  }

 private:
  struct Captured;
  std::shared_ptr<Captured> captured_;
  Subscription subscription_;
};

}  // namespace ravok::callmedia::test
