/*
 * Drives the media engine as one call participant in a test and records what the engine reports
 * for later questions. The constructor fills a set of engine hooks with generated sources, a fake
 * sink and recording callbacks, then builds the engine from them. The callbacks write from
 * streaming threads into one shared record under its mutex, and the reading methods take the same
 * mutex from the test's thread. Joining makes the room, so it comes before publishing. Readers
 * that take a publisher first find that publisher's track sid in the room, then look the sid up in
 * the record.
 */
#include "call_client.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/callmedia/thread_handoff.h"
#include "core/network/service_tls.h"
#include "support/task_helpers.h"

namespace ravok::callmedia::test {

using ravok::test::await;

// The mutex guards everything here except the clock, which is started once in the constructor and
// only read afterwards. The client holds the only lasting reference.
struct CallClient::Captured {
  mutable std::mutex mutex;
  // By track sid, in the pieces they came in. A streaming thread only ever adds a piece: one
  // growing array that a reader shares would be copied whole on the next append, on the thread
  // that must keep up with the sound, and more slowly the longer the test listens.
  QHash<QString, std::vector<QVector<qint16>>> audio;
  // Decoded video frames per track sid, counted on this side; sizes keeps just the latest frame's
  // size, so a change of resolution overwrites the earlier one.
  QHash<QString, int> frames;
  QHash<QString, QSize> sizes;
  QList<QByteArray> encoded;
  int keyframes = 0;
  QHash<QString, int> opened;
  QHash<QString, int> refused;
  QHash<QString, media::FrameCryptorState> states;
  QString keptTrack;
  QList<ReceivedFrame> kept;
  // Milliseconds on the clock below, written once per track sid, so later samples never move them.
  QHash<QString, qint64> firstAudio;
  QHash<QString, qint64> firstVideo;
  QStringList answers;
  QElapsedTimer clock;
  // Copies of the client's public callbacks, taken in join(), so that streaming threads never read
  // the client's own members.
  std::function<void(const QByteArray&)> onEncoded;
  std::function<void(const QByteArray&)> onOpened;
};

CallClient::CallClient(QString identity, double toneFrequency, bool realDevices, bool watching, bool capturing)
    : identity(std::move(identity)), captured_(std::make_shared<Captured>()) {
  // Started before the engine exists, so each recorded time counts from the client's making.
  captured_->clock.start();
  EngineSeams seams;
  seams.passesCaptureStack = capturing;
  if (!realDevices) {
    // With real devices this hook and the two after it stay unset, the camera's included, and the
    // engine chooses for itself.
    seams.microphoneSource = [toneFrequency](const media::AudioCaptureOptions&) {
      // A live tone at the engine's own rate, as a microphone gives it.
      GstElement* bin = gst_bin_new(nullptr);
      GstElement* tone = gst_element_factory_make("audiotestsrc", nullptr);
      // 480 samples at 48000 a second make buffers of 10 ms. A frequency of 0 or less is raised to
      // 1 here, which does not matter since the noise wave set next has no pitch.
      g_object_set(tone, "is-live", TRUE, "freq", std::max(toneFrequency, 1.0), "volume", 0.3, "samplesperbuffer", 480,
                   nullptr);
      // No frequency: white noise, as a fan or a street gives it.
      if (toneFrequency <= 0) g_object_set(tone, "wave", 5 /* white-noise */, nullptr);
      GstElement* format = gst_element_factory_make("capsfilter", nullptr);
      GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
      g_object_set(format, "caps", caps, nullptr);
      gst_caps_unref(caps);
      gst_bin_add_many(GST_BIN(bin), tone, format, nullptr);
      gst_element_link(tone, format);
      // A bin has no pads of its own, so the filter's output is exposed as a ghost pad for the
      // engine to link to. The ghost pad keeps its own hold on the target, so the reference taken
      // here is dropped.
      GstPad* pad = gst_element_get_static_pad(format, "src");
      gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
      gst_object_unref(pad);
      return bin;
    };
    seams.cameraSource = [](const media::VideoCaptureOptions&) {
      GstElement* pattern = gst_element_factory_make("videotestsrc", nullptr);
      g_object_set(pattern, "is-live", TRUE, "pattern", 18, nullptr);
      return pattern;
    };
    // The counter's shared pointer is captured now. A test must change the number inside
    // stallPlaybackMs; putting another pointer in the member later would not reach this sink.
    seams.playbackSink = [stall = stallPlaybackMs, watching](const std::optional<media::MediaDevice>&) {
      GstElement* sink = gst_element_factory_make("fakesink", nullptr);
      // With sync on, the sink consumes buffers at the pace of the pipeline's clock, as a device
      // would, instead of as fast as they arrive.
      g_object_set(sink, "sync", TRUE, "signal-handoffs", watching, nullptr);
      if (!watching) return sink;
      // A heap copy of the shared pointer goes with the signal handler, so the counter outlives
      // the client if the sink does. The closure's destroy function below deletes it when the
      // handler goes.
      auto* held = new std::shared_ptr<std::atomic<int>>(stall);
      handOff(held);
      g_signal_connect_data(
          sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
            const CallbackVisit visit(data);
            // Reading and clearing in one step makes the stall happen once: with 250 set, the next
            // buffer sleeps 250 ms and the one after finds 0.
            const int ms = (*static_cast<std::shared_ptr<std::atomic<int>>*>(data))->exchange(0);
            if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          }),
          held,
          [](gpointer data, GClosure*) {
            takeOver(data);
            delete static_cast<std::shared_ptr<std::atomic<int>>*>(data);
          },
          GConnectFlags(0));
      return sink;
    };
  }
  if (!watching) {
    // Without the recording hooks the record stays empty, so the readers return their defaults: 0,
    // -1 or an empty list.
    engine = std::make_unique<GstMediaEngine>(network::appServiceTlsConfiguration(), std::move(seams));
    return;
  }
  // The hooks hold the record weakly. captured_ is destroyed before the engine, which is declared
  // earlier, so a late callback finds nothing to lock and does nothing.
  std::weak_ptr<Captured> weak = captured_;
  seams.decodedAudio = [weak](const QString& trackSid, const qint16* samples, int count) {
    if (auto captured = weak.lock()) {
      const SeenLock lock(captured->mutex);
      if (!captured->firstAudio.contains(trackSid)) captured->firstAudio.insert(trackSid, captured->clock.elapsed());
      // Copies the samples into a piece of their own, as the pointer belongs to the caller.
      captured->audio[trackSid].emplace_back(samples, samples + count);
    }
  };
  seams.decodedVideo = [weak](const QString& trackSid, int width, int height) {
    if (auto captured = weak.lock()) {
      const SeenLock lock(captured->mutex);
      if (!captured->firstVideo.contains(trackSid)) captured->firstVideo.insert(trackSid, captured->clock.elapsed());
      ++captured->frames[trackSid];
      captured->sizes[trackSid] = QSize(width, height);
    }
  };
  seams.encodedFrame = [weak](const QString&, const QByteArray& frame) {
    if (auto captured = weak.lock()) {
      const SeenLock lock(captured->mutex);
      captured->encoded.append(frame);
      // Runs on the streaming thread with the mutex held, so the callback must be short and must
      // not call this client's locking readers, which would deadlock. The same holds for onOpened.
      if (captured->onEncoded) captured->onEncoded(frame);
      // A VP8 frame tag's low bit is 0 on a keyframe; Opus frames come from the audio track.
      if (frame.size() >= 10 && (frame[0] & 1) == 0 && frame.mid(3, 3) == QByteArray("\x9d\x01\x2a", 3)) {
        // Ten bytes are the 3-byte tag, the 3-byte start code and 4 bytes of dimensions that open
        // a VP8 keyframe. The start code keeps out an Opus packet whose first byte is merely even.
        ++captured->keyframes;
      }
    }
  };
  seams.receivedFrame = [weak](const QString& trackSid, const QByteArray& sealed, const QByteArray* opened,
                               media::FrameCryptorState state) {
    if (auto captured = weak.lock()) {
      const SeenLock lock(captured->mutex);
      // A null opened means the cryptor refused the frame, so each frame raises exactly one of the
      // two counts.
      ++(opened ? captured->opened : captured->refused)[trackSid];
      if (trackSid == captured->keptTrack)
        captured->kept.append({QByteArray(sealed.constData(), sealed.size()), bool(opened)});
      if (opened && captured->onOpened) captured->onOpened(*opened);
      captured->states[trackSid] = state;
    }
  };
  seams.publisherAnswerSet = [weak](const QString& sdp) {
    if (auto captured = weak.lock()) {
      const SeenLock lock(captured->mutex);
      captured->answers.append(sdp);
    }
  };
  engine = std::make_unique<GstMediaEngine>(network::appServiceTlsConfiguration(), std::move(seams));
}

CallClient::~CallClient() { leave(); }

void CallClient::join(const QString& url, const QString& token, std::shared_ptr<media::MediaHooks> hooks) {
  {
    // Streaming threads may already be reading these, hence the lock. A callback assigned after
    // this point is not used until another join().
    const SeenLock lock(captured_->mutex);
    captured_->onEncoded = onEncoded;
    captured_->onOpened = onOpened;
  }
  media::RoomOptions options;
  options.frameKeys = keys;
  options.hooks = std::move(hooks);
  room = engine->createRoom(options);
  // Listening starts before connecting, so events raised during the join are recorded too.
  subscription_ = room->events().listen([this](const media::RoomEvent& event) { events.push_back(event); });
  media::ConnectOptions connect;
  await(room->connect(url, token, connect));
}

std::shared_ptr<media::LocalPublication> CallClient::publishTone(std::optional<media::AudioCaptureOptions> capture) {
  // Processing would alter the tone that the far side is compared with, so by default all four
  // steps are off. Options passed in are used as they stand.
  if (!capture) {
    capture.emplace();
    capture->echoCancellation = false;
    capture->noiseSuppression = false;
    capture->autoGainControl = false;
    capture->highPassFilter = false;
  }
  auto track = await(engine->createAudioTrack(*capture));
  return await(room->localParticipant()->publishAudio(track, media::AudioPublishOptions{}));
}

std::shared_ptr<media::LocalPublication> CallClient::publishCamera(int width, int height, int fps) {
  media::VideoCaptureOptions capture;
  capture.width = width;
  capture.height = height;
  capture.frameRate = fps;
  capture.maxBitrate = 600000;
  auto track = await(engine->createCameraTrack(capture));
  media::VideoPublishOptions publish;
  // One encoding only, so the size a receiver sees is not that of a smaller simulcast layer.
  publish.simulcast = false;
  return await(room->localParticipant()->publishVideo(track, publish));
}

void CallClient::leave() {
  if (!room) return;
  // Cancelled before disconnecting, so events the room raises while closing are not added to the
  // list. The room object itself is kept.
  subscription_.cancel();
  await(room->disconnect(), 20000);
}

// Asks the room, not the record, so it needs no lock. It gives a null string without a room or a
// matching publication. For a publisher the room no longer lists, use the readers that take a sid,
// since the record keeps its entries.
QString CallClient::trackSidFrom(const QString& publisher, media::TrackKind kind) const {
  if (!room) return {};
  for (const auto& participant : room->remoteParticipants()) {
    if (participant->identity() != publisher) continue;
    for (const auto& publication : participant->publications()) {
      if (publication->info().kind == kind) return publication->sid();
    }
  }
  return {};
}

QVector<qint16> CallClient::audioFrom(const QString& publisher) const {
  return audioOfTrack(trackSidFrom(publisher, media::TrackKind::audio));
}

QVector<qint16> CallClient::audioOfTrack(const QString& trackSid) const {
  std::vector<QVector<qint16>> pieces;
  {
    const SeenLock lock(captured_->mutex);
    const auto found = captured_->audio.constFind(trackSid);
    if (found == captured_->audio.cend()) return {};
    pieces = *found;  // each piece shared, none copied
  }
  // The lock is already released, so joining the pieces does not hold up the streaming thread.
  // Summing first allows a single allocation: pieces of 480, 480 and 240 reserve 1200.
  qsizetype total = 0;
  for (const QVector<qint16>& piece : pieces) total += piece.size();
  QVector<qint16> all;
  all.reserve(total);
  for (const QVector<qint16>& piece : pieces) all.append(piece);
  return all;
}

qsizetype CallClient::audioCountFrom(const QString& publisher) const {
  const QString sid = trackSidFrom(publisher, media::TrackKind::audio);
  const SeenLock lock(captured_->mutex);
  qsizetype count = 0;
  // The value is a copy of the list of pieces, whose samples stay shared, so the cost grows with
  // the pieces and not with the sound.
  for (const QVector<qint16>& piece : captured_->audio.value(sid)) count += piece.size();
  return count;
}

qint64 CallClient::firstAudioOfTrack(const QString& trackSid) const {
  const SeenLock lock(captured_->mutex);
  return captured_->firstAudio.value(trackSid, -1);
}

int CallClient::videoFramesFrom(const QString& publisher) const {
  return videoFramesOfTrack(trackSidFrom(publisher, media::TrackKind::video));
}

QSize CallClient::videoSizeFrom(const QString& publisher) const {
  return videoSizeOfTrack(trackSidFrom(publisher, media::TrackKind::video));
}

int CallClient::videoFramesOfTrack(const QString& trackSid) const {
  const SeenLock lock(captured_->mutex);
  return captured_->frames.value(trackSid);
}

QSize CallClient::videoSizeOfTrack(const QString& trackSid) const {
  const SeenLock lock(captured_->mutex);
  // Before the first frame this is a default QSize, which is invalid (-1 by -1), not 0 by 0.
  return captured_->sizes.value(trackSid);
}

QList<QByteArray> CallClient::encodedFrames() const {
  const SeenLock lock(captured_->mutex);
  return captured_->encoded;
}

// Same clock as the first-audio and first-video times, so they can be subtracted: now() at 1200
// and first audio at 1450 means a wait of 250 ms.
qint64 CallClient::now() const { return captured_->clock.elapsed(); }

int CallClient::keyframesEncoded() const {
  const SeenLock lock(captured_->mutex);
  return captured_->keyframes;
}

int CallClient::framesOpened(const QString& publisher, media::TrackKind kind) const {
  const QString sid = trackSidFrom(publisher, kind);
  const SeenLock lock(captured_->mutex);
  return captured_->opened.value(sid);
}

int CallClient::framesRefused(const QString& publisher, media::TrackKind kind) const {
  const QString sid = trackSidFrom(publisher, kind);
  const SeenLock lock(captured_->mutex);
  return captured_->refused.value(sid);
}

media::FrameCryptorState CallClient::cryptorState(const QString& publisher, media::TrackKind kind) const {
  const QString sid = trackSidFrom(publisher, kind);
  const SeenLock lock(captured_->mutex);
  // Reports fresh until a frame of the track has reached the cryptor; after that, the state given
  // with the latest frame, opened or refused.
  return captured_->states.value(sid, media::FrameCryptorState::fresh);
}

void CallClient::keepFramesOf(const QString& trackSid) {
  const SeenLock lock(captured_->mutex);
  // Only one track is kept at a time. Switching and clearing under one lock ensures that no frame
  // of the former track lands in the new list.
  captured_->keptTrack = trackSid;
  captured_->kept.clear();
}

// A copy of its own, bytes and all: a list shared with the streaming thread that appends to it
// would be moved from there once the reader let go, under a reference count that Qt reads relaxed.
QList<CallClient::ReceivedFrame> CallClient::keptFrames() const {
  const SeenLock lock(captured_->mutex);
  QList<ReceivedFrame> copy;
  copy.reserve(captured_->kept.size());
  for (const ReceivedFrame& frame : captured_->kept) {
    copy.append({QByteArray(frame.sealed.constData(), frame.sealed.size()), frame.opened});
  }
  return copy;
}

QStringList CallClient::publisherAnswers() const {
  const SeenLock lock(captured_->mutex);
  return captured_->answers;
}

qint64 CallClient::firstAudioAt(const QString& publisher) const {
  return firstAudioOfTrack(trackSidFrom(publisher, media::TrackKind::audio));
}

qint64 CallClient::firstVideoAt(const QString& publisher) const {
  const QString sid = trackSidFrom(publisher, media::TrackKind::video);
  const SeenLock lock(captured_->mutex);
  return captured_->firstVideo.value(sid, -1);
}

}  // namespace ravok::callmedia::test
