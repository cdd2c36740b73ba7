/*
 * Holds the control side of local and remote tracks: options, flags and statistics, while chains
 * elsewhere move the frames. A local track is either attached to a SendChain or, when it is a
 * watched video track, may run its own PreviewCapture. updatePreviewCapture() picks between the
 * two from stopped_, chain_ and the watcher count, so code that changes one of these calls it
 * afterwards. A remote track forwards to the ReceivedMedia it shares with its receiving chain, and
 * repeats frame sizes to its watchers.
 */
#include "core/callmedia/gst_tracks.h"

#include <stdexcept>
#include <utility>

#include "core/base/log.h"
#include "core/callmedia/callmedia_log.h"
#include "core/callmedia/capture_source.h"
#include "core/callmedia/gst_support.h"
#include "core/callmedia/send_chain.h"

namespace ravok::callmedia {

using namespace calls::media;

GstLocalTrack::GstLocalTrack(QString id, TrackKind kind, TrackSource source, CaptureOptions options,
                             std::shared_ptr<const EngineSeams> seams)
    : id_(std::move(id)),
      kind_(kind),
      source_(source),
      options_(std::move(options)),
      seams_(seams ? std::move(seams) : std::make_shared<const EngineSeams>()) {
  // The picture can outlive the track (a view still holds it); the track lets go of it first.
  if (kind_ == TrackKind::video) preview_->onWatchersChanged = [this] { updatePreviewCapture(); };
}

// The callback holds a bare `this`, so a later addWatchers() on the shared picture would otherwise
// call into a destroyed track.
GstLocalTrack::~GstLocalTrack() { preview_->onWatchersChanged = nullptr; }

// Can be called at any time, as it only moves the capture towards the wanted state. With no chain,
// a first watcher builds one, a second finds it there and returns, and attach() makes `wanted`
// false, which drops it.
void GstLocalTrack::updatePreviewCapture(bool anew) {
  const bool wanted = kind_ == TrackKind::video && !stopped_ && !chain_ && preview_->watchers.load() > 0;
  // The old capture goes before a new one is built, so that the two never hold the device
  // together.
  if (!wanted || anew) previewCapture_.reset();
  if (!wanted || previewCapture_) return;
  try {
    previewCapture_ = std::make_unique<PreviewCapture>(options_, *seams_, preview_);
  } catch (const std::runtime_error& e) {
    // The failure ends here: previewCapture_ stays null, and the next call, such as on a change of
    // watchers, tries again.
    log::failure(logCategory(), QStringLiteral("capturing the preview"), QString::fromUtf8(e.what()));
  }
}

Subscription GstLocalTrack::watchFrameSize(std::function<void(int, int)> onSize) {
  return frameSizes_.listen(
      [onSize = std::move(onSize)](const std::pair<int, int>& size) { onSize(size.first, size.second); });
}

QCoro::Task<void> GstLocalTrack::setMuted(bool muted) {
  if (muted_ == muted) co_return;
  muted_ = muted;
  // The order of the tests matters: muting leaves the pending mark alone, while unmuting clears it
  // even when there is no chain to rebuild.
  if (!muted && std::exchange(capturePending_, false) && chain_) chain_->rebuildSource();
  if (announceMute_) {
    // Awaited through a copy, because detach() may clear announceMute_ while this coroutine is
    // suspended.
    auto announce = announceMute_;
    co_await announce(muted);
  }
}

// Leaves chain_ and the watchers as they are, so an updatePreviewCapture() before attach() could
// open the device again.
void GstLocalTrack::releasePreviewCapture() {
  if (!previewCapture_) return;
  previewCapture_->stopNow();
  previewCapture_.reset();
}

QCoro::Task<void> GstLocalTrack::stop() {
  stopped_ = true;
  updatePreviewCapture();
  co_return;
}

QCoro::Task<void> GstLocalTrack::restart(CaptureOptions options) {
  // Checked before anything changes, so a refused call leaves the track as it was. Being in a
  // coroutine, the exception reaches the caller when the task is awaited.
  if (options.index() != options_.index()) throw std::runtime_error("the capture options are of another kind");
  options_ = std::move(options);
  stopped_ = false;
  // The rebuild below already uses the new options; a mark left set would rebuild once more at
  // unmute.
  capturePending_ = false;
  if (chain_) chain_->rebuildSource();
  updatePreviewCapture(true);
  co_return;
}

void GstLocalTrack::setCaptureOptions(CaptureOptions options) {
  if (options.index() != options_.index()) throw std::runtime_error("the capture options are of another kind");
  options_ = std::move(options);
  // A sending chain is not touched here. If muted, the unmute rebuilds its source; if not, the
  // options wait for the next rebuild.
  capturePending_ = muted_;
  if (previewCapture_) updatePreviewCapture(true);
}

QCoro::Task<void> GstLocalTrack::switchDevice(QString deviceId) {
  CaptureOptions options = options_;
  if (auto* audio = std::get_if<AudioCaptureOptions>(&options)) {
    audio->deviceId = deviceId;
  } else if (auto* camera = std::get_if<VideoCaptureOptions>(&options)) {
    camera->deviceId = deviceId;
  } else {
    throw std::runtime_error("a screen share has no device to switch");
  }
  // restart() also clears stopped_, so switching the device of a stopped track starts it again.
  co_await restart(std::move(options));
}

QCoro::Task<void> GstLocalTrack::switchFacing() {
  auto* camera = std::get_if<VideoCaptureOptions>(&options_);
  if (!camera) throw std::runtime_error("only a camera faces a way");
  VideoCaptureOptions turned = *camera;
  turned.facing = turned.facing == CameraFacing::front ? CameraFacing::back : CameraFacing::front;
  co_await restart(turned);
}

std::optional<SenderParameters> GstLocalTrack::senderParameters() const {
  if (!chain_) return std::nullopt;
  SenderParameters parameters;
  parameters.encodings.append(chain_->encoding());
  return parameters;
}

QCoro::Task<void> GstLocalTrack::setSenderParameters(SenderParameters parameters) {
  if (!chain_) throw std::runtime_error("the track is not published");
  // One encoding per sender here: no simulcast layers to set.
  if (parameters.encodings.size() != 1) throw std::runtime_error("a sender of this engine has exactly one encoding");
  chain_->applyEncoding(parameters.encodings.first());
  co_return;
}

QCoro::Task<QList<StatsReport>> GstLocalTrack::senderStats() {
  StatsReport source;
  source.type = QStringLiteral("media-source");
  source.values.insert(QStringLiteral("kind"),
                       kind_ == TrackKind::audio ? QStringLiteral("audio") : QStringLiteral("video"));
  if (kind_ == TrackKind::audio)
    source.values.insert(QStringLiteral("audioLevel"), chain_ ? chain_->audioLevel() : 0.0);
  co_return QList<StatsReport>{source};
}

void GstLocalTrack::attach(SendChain* chain, std::function<QCoro::Task<void>(bool)> announceMute) {
  // An attached chain rules out the own capture even while views watch, since both would open the
  // same device.
  chain_ = chain;
  announceMute_ = std::move(announceMute);
  // The room's chain draws the picture from here on.
  updatePreviewCapture();
}

void GstLocalTrack::detach(SendChain* chain) {
  // A late call from an earlier chain must not undo a newer one: after attach(A) and attach(B),
  // detach(A) changes nothing.
  if (chain_ != chain) return;
  chain_ = nullptr;
  announceMute_ = nullptr;
  // Once the room's chain is gone (it goes after this call) and no longer holds the device.
  postToMainThread([weak = weak_from_this()] {
    // The state is judged anew when this runs: the track may be gone, or attached to another
    // chain, in which case no capture starts.
    if (const auto track = weak.lock()) track->updatePreviewCapture();
  });
}

GstRemoteTrack::GstRemoteTrack(QString sid, TrackKind kind, TrackSource source, std::shared_ptr<ReceivedMedia> media)
    : sid_(std::move(sid)), kind_(kind), source_(source), media_(std::move(media)) {}

Subscription GstRemoteTrack::watchFrameSize(std::function<void(int, int)> onSize) {
  // A watcher that comes once frames are decoding learns their size now, not at the next change.
  if (frameSize_) onSize(frameSize_->first, frameSize_->second);
  return frameSizes_.listen(
      [onSize = std::move(onSize)](const std::pair<int, int>& size) { onSize(size.first, size.second); });
}

QCoro::Task<void> GstRemoteTrack::setVolume(double volume) {
  // Stored even when no chain has set onVolume yet, so that one built later can start from this
  // value.
  media_->volume = volume;
  const std::lock_guard lock(media_->volumeMutex);
  if (media_->onVolume) media_->onVolume(volume);
  co_return;
}

QCoro::Task<QList<StatsReport>> GstRemoteTrack::receiverStats() {
  StatsReport inbound;
  inbound.type = QStringLiteral("inbound-rtp");
  inbound.values.insert(QStringLiteral("kind"),
                        kind_ == TrackKind::audio ? QStringLiteral("audio") : QStringLiteral("video"));
  inbound.values.insert(kind_ == TrackKind::audio ? QStringLiteral("samplesDecoded") : QStringLiteral("framesDecoded"),
                        QVariant::fromValue(quint64(media_->frames.load())));
  co_return QList<StatsReport>{inbound};
}

}  // namespace ravok::callmedia
