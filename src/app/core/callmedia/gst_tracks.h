#pragma once
// The engine's track objects. A local track holds its capture options and flags; publishing it in
// a room builds its sending chain there (send_chain.h), which reads the flags from its streaming
// thread. A video track that no room sends captures on its own while a view watches its picture
// (capture_source.h), so that a camera can be tried before a call. A remote track is what a receiving chain
// (receive_chain.h) decodes into: its cryptor state, whether its media is switched on, its volume and the latest video
// frame.
//
// Threads: methods on the main thread; the flags and the frame slot are read and written by
// streaming threads too (atomics and a mutex).

#include <QImage>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/calls/media/media_room.h"

namespace ravok::callmedia {

class SendChain;
class PreviewCapture;
struct EngineSeams;

// The state a receiving chain shares with its remote track (streaming threads and main thread);
// a local video track keeps one too, for the frames its sending chain or its own capture makes.
struct ReceivedMedia {
  std::atomic<bool> enabled{true};   // switched on by the app
  std::atomic<bool> admitted{true};  // not refused by the hooks
  // Set when the track is (again) handed to the app: the next frame reports the cryptor's state
  // even when it has not changed, so that a track held until its frames decrypt hears of it.
  std::atomic<bool> reannounce{false};
  std::atomic<calls::media::FrameCryptorState> cryptorState{calls::media::FrameCryptorState::fresh};
  std::atomic<double> volume{1.0};
  std::atomic<quint64> frames{0};  // decoded frames (video) or buffers (audio) played
  // The video views drawing these frames: a local track's preview is made only while one does.
  std::atomic<int> watchers{0};
  // Told of each change of `watchers` (main thread): a local track starts or stops its capture.
  std::function<void()> onWatchersChanged;
  void addWatchers(int delta) {
    watchers += delta;
    if (onWatchersChanged) onWatchersChanged();
  }
  std::mutex frameMutex;
  QImage latestFrame;
  // Set and cleared by the chain on streaming threads, called on the main thread: under the lock.
  std::mutex volumeMutex;
  std::function<void(double)> onVolume;  // applies the gain
};

class GstLocalTrack final : public calls::media::LocalTrack, public std::enable_shared_from_this<GstLocalTrack> {
 public:
  // `seams` build the capture of a video track's own picture (none: the platform's devices).
  GstLocalTrack(QString id, calls::media::TrackKind kind, calls::media::TrackSource source,
                calls::media::CaptureOptions options, std::shared_ptr<const EngineSeams> seams = nullptr);
  ~GstLocalTrack() override;

  QString id() const override { return id_; }
  calls::media::TrackKind kind() const override { return kind_; }
  calls::media::TrackSource source() const override { return source_; }
  Subscription watchFrameSize(std::function<void(int, int)> onSize) override;
  bool isMuted() const override { return muted_; }
  QCoro::Task<void> setMuted(bool muted) override;
  bool isSilenced() const override { return silenced_; }
  void setSilenced(bool silenced) override { silenced_ = silenced; }
  bool isStopped() const override { return stopped_; }
  QCoro::Task<void> stop() override;
  QCoro::Task<void> restart(calls::media::CaptureOptions options) override;
  calls::media::CaptureOptions captureOptions() const override { return options_; }
  void setCaptureOptions(calls::media::CaptureOptions options) override;
  QCoro::Task<void> switchDevice(QString deviceId) override;
  QCoro::Task<void> switchFacing() override;
  std::optional<calls::media::SenderParameters> senderParameters() const override;
  QCoro::Task<void> setSenderParameters(calls::media::SenderParameters parameters) override;
  QCoro::Task<QList<calls::media::StatsReport>> senderStats() override;

  // --- for the room and the sending chain ---
  // True while frames must not leave (muted, silenced or stopped).
  bool holdsFrames() const { return muted_ || silenced_ || stopped_; }
  // The chain of the room that published the track, and how that room tells the SFU of a mute.
  void attach(SendChain* chain, std::function<QCoro::Task<void>(bool muted)> announceMute);
  void detach(SendChain* chain);
  SendChain* chain() const { return chain_; }
  Broadcast<std::pair<int, int>>& frameSizes() { return frameSizes_; }
  // The latest captured frame of a video track, for the own picture on screen.
  const std::shared_ptr<ReceivedMedia>& preview() const { return preview_; }
  // Whether the track captures for its picture alone (watched, not sent, not stopped).
  bool capturesPreview() const { return previewCapture_ != nullptr; }
  // Before a sending chain opens the track's device: the own capture lets go of it at once.
  void releasePreviewCapture();
  // Starts or stops the picture's own capture as the track now stands (a chain that could not be
  // built gives the camera back); `anew` makes it again from the current options.
  void updatePreviewCapture(bool anew = false);

 private:
  QString id_;
  calls::media::TrackKind kind_;
  calls::media::TrackSource source_;
  calls::media::CaptureOptions options_;
  std::atomic<bool> muted_{false};
  std::atomic<bool> silenced_{false};
  std::atomic<bool> stopped_{false};
  // Options set while muted: the capture is made anew with them when the track is unmuted.
  bool capturePending_ = false;
  SendChain* chain_ = nullptr;
  std::function<QCoro::Task<void>(bool)> announceMute_;
  Broadcast<std::pair<int, int>> frameSizes_;
  std::shared_ptr<ReceivedMedia> preview_ = std::make_shared<ReceivedMedia>();
  std::shared_ptr<const EngineSeams> seams_;
  std::unique_ptr<PreviewCapture> previewCapture_;
};

class GstRemoteTrack final : public calls::media::RemoteTrack {
 public:
  GstRemoteTrack(QString sid, calls::media::TrackKind kind, calls::media::TrackSource source,
                 std::shared_ptr<ReceivedMedia> media);

  QString id() const override { return sid_; }
  calls::media::TrackKind kind() const override { return kind_; }
  calls::media::TrackSource source() const override { return source_; }
  Subscription watchFrameSize(std::function<void(int, int)> onSize) override;
  bool isMediaEnabled() const override { return media_->enabled; }
  void setMediaEnabled(bool enabled) override { media_->enabled = enabled; }
  QCoro::Task<void> setVolume(double volume) override;
  calls::media::FrameCryptorState cryptorState() const override { return media_->cryptorState; }
  QCoro::Task<QList<calls::media::StatsReport>> receiverStats() override;

  const std::shared_ptr<ReceivedMedia>& media() const { return media_; }
  // A decoded frame of a new size (main thread).
  void frameSizeChanged(int width, int height) {
    frameSize_ = {width, height};
    frameSizes_.publish(*frameSize_);
  }

 private:
  QString sid_;
  calls::media::TrackKind kind_;
  calls::media::TrackSource source_;
  std::shared_ptr<ReceivedMedia> media_;
  Broadcast<std::pair<int, int>> frameSizes_;
  std::optional<std::pair<int, int>> frameSize_;  // of the last decoded frame
};

}  // namespace ravok::callmedia
