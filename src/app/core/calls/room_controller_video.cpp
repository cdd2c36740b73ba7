// The controller's video: the camera with its three layers, one screen or window share with its
// optional sound, moving a share to another source or size, the ring around the shared source,
// the size watch of a shared window, and the sources the share box offers.

#include <QPointer>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/calls/calls_log.h"
#include "core/calls/livekit_room_controller.h"
#include "core/calls/video_sources.h"

namespace ravok::calls {

using namespace media;

namespace {

// A publication carries a track when its track has the same id.
std::shared_ptr<LocalPublication> publicationOf(const LocalParticipant& participant, const LocalTrack& track) {
  for (const auto& publication : participant.publications()) {
    const std::shared_ptr<LocalTrack> published = publication->track();
    if (published && published->id() == track.id()) return publication;
  }
  return nullptr;
}

// Accepts null and swallows failures, so that clean-up can go on to its next step and the error
// that led to it is the one the caller sees.
QCoro::Task<void> stopQuietly(std::shared_ptr<LocalTrack> track) {
  if (!track) co_return;
  try {
    co_await track->stop();
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> unpublishQuietly(std::shared_ptr<LocalParticipant> participant, std::shared_ptr<LocalTrack> track) {
  if (!participant || !track) co_return;
  try {
    co_await participant->unpublish(track->id());
  } catch (const std::exception& e) {
    log::debug(logCategory(), QStringLiteral("a video publication would not be taken back: ") + e.what());
  }
}

}  // namespace

// --- publish options ---

VideoPublishOptions LiveKitRoomController::cameraPublishOptions() {
  VideoPublishOptions options;
  options.codec = QStringLiteral("vp8");
  options.simulcast = true;
  // These are the two smaller copies; the full picture is the third layer.
  options.cameraLayers = {VideoLayerPreset{480, 270, 30, 400000}, VideoLayerPreset{960, 540, 30, 1500000}};
  options.backupCodec.reset();
  // When bandwidth or processor time runs short, the camera gives up resolution before frame rate,
  // which keeps movement smooth.
  options.degradation = DegradationPreference::maintainFramerate;
  return options;
}

VideoPublishOptions LiveKitRoomController::sharePublishOptions(const SharePublishSettings& settings) {
  VideoPublishOptions options;
  options.codec = settings.videoCodec();
  const VideoLayer& main = settings.mainLayer();
  options.encoding =
      VideoLayerPreset{settings.declaredWidth(), settings.declaredHeight(), main.maxFramerate, main.maxBitrate};
  options.simulcast = true;
  // Without a small copy, screenShareLayers keeps its default.
  if (settings.sendsSmallCopy()) {
    const VideoLayer& small = settings.smallLayer();
    const auto [width, height] = settings.dimensionsOf(small);
    options.screenShareLayers = {VideoLayerPreset{width, height, small.maxFramerate, small.maxBitrate}};
  }
  options.backupCodec.reset();
  // The opposite of the camera: text in a share must stay readable, so frames are dropped before
  // resolution.
  options.degradation = DegradationPreference::maintainResolution;
  return options;
}

AudioPublishOptions LiveKitRoomController::shareSoundPublishOptions() {
  AudioPublishOptions options;
  options.maxBitrate = 128000;
  // Discontinuous transmission is off, so quiet passages are sent like the rest, and redundant
  // audio helps to cover lost packets.
  options.dtx = false;
  options.red = true;
  options.preConnectBuffer = false;
  return options;
}

ScreenCaptureOptions LiveKitRoomController::shareCaptureOptions(const CaptureSource& source,
                                                                const SharePublishSettings& settings) {
  ScreenCaptureOptions options;
  options.sourceId = source.id;
  options.maxFrameRate = settings.frameRate();
  // The same declared size as in sharePublishOptions, so that capture and encoding agree.
  options.width = settings.declaredWidth();
  options.height = settings.declaredHeight();
  options.encodingFrameRate = settings.mainLayer().maxFramerate;
  options.encodingMaxBitrate = settings.mainLayer().maxBitrate;
  return options;
}

// --- camera ---

QCoro::Task<void> LiveKitRoomController::startCamera(std::optional<QString> deviceId) {
  // One camera at a time. The check is repeated after the await: if two starts overlap, the first
  // track to arrive becomes camera_ and the second is stopped.
  if (camera_) co_return;
  QPointer<LiveKitRoomController> self(this);
  const std::shared_ptr<LocalTrack> track = co_await runtime_.createCameraTrack(cameraCaptureOptionsFor(deviceId));
  if (!self) co_return;
  if (camera_) {
    // Another start made its track meanwhile: one camera at a time.
    co_await stopQuietly(track);
    co_return;
  }
  // Set before publishing, so that another start returns at once and stopCamera can find the
  // track. Without a room the camera runs unpublished.
  camera_ = track;
  emit changed();
  if (local_) co_await publishCamera(track, local_);
}

QCoro::Task<void> LiveKitRoomController::publishCamera(std::shared_ptr<LocalTrack> track,
                                                       std::shared_ptr<LocalParticipant> participant) {
  QPointer<LiveKitRoomController> self(this);
  std::exception_ptr failure;
  try {
    co_await participant->publishVideo(track, cameraPublishOptions());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // A stop and a new start may have put another track here during the await; that one must stay.
    if (camera_ == track) camera_.reset();
    co_await stopQuietly(track);
    std::rethrow_exception(failure);
  }
  // A different participant, or none, means that the room changed during the await. The
  // publication is taken back from the participant it was made on, not from local_.
  if (participant != local_) {
    // The room was left while the camera was being published.
    if (publicationOf(*participant, *track)) co_await unpublishQuietly(participant, track);
    if (!self) co_return;
    if (camera_ == track) camera_.reset();
    co_await stopQuietly(track);
    throw std::runtime_error("the room ended while the camera was starting");
  }
  // applyEncodings takes the plan by reference, so it must live in this coroutine until that await
  // is over.
  const CameraPublishSettings plan;
  co_await applyEncodings(plan, track);
  if (self) emit changed();
}

QCoro::Task<void> LiveKitRoomController::stopCamera() {
  // Taken out before any await: a second stop finds nothing to do, and a new start is not blocked
  // by the old track.
  const std::shared_ptr<LocalTrack> track = std::exchange(camera_, nullptr);
  if (!track) co_return;
  QPointer<LiveKitRoomController> self(this);
  if (local_ && publicationOf(*local_, *track)) co_await unpublishQuietly(local_, track);
  co_await stopQuietly(track);
  if (self) emit changed();
}

QCoro::Task<void> LiveKitRoomController::setLocalCameraPaused(bool paused) {
  // Muting keeps the track and its publication, so resuming needs no new publish.
  if (camera_) co_await camera_->setMuted(paused);
}

QCoro::Task<void> LiveKitRoomController::switchCamera() {
  if (camera_) co_await camera_->switchFacing();
}

// Restarts the same track on the other device, so camera_ stays as it is. False means that no
// camera is running; a failed restart throws.
QCoro::Task<bool> LiveKitRoomController::switchCameraTo(QString deviceId) {
  if (!camera_) co_return false;
  const std::shared_ptr<LocalTrack> track = camera_;
  co_await track->restart(cameraCaptureOptionsFor(deviceId));
  co_return true;
}

// Looks the identity up in the last presence and switches the receiving of that camera. The loop
// must end after the await: presence_ may have been replaced meanwhile, and going on would walk a
// list that is gone.
QCoro::Task<void> LiveKitRoomController::setCameraPaused(QString identity, bool paused) {
  for (const RoomParticipant& participant : presence_.participants) {
    if (participant.identity != identity) continue;
    if (const auto publication = participant.cameraPublication) co_await publication->setEnabled(!paused);
    co_return;
  }
}

// --- encodings ---

QCoro::Task<void> LiveKitRoomController::applyEncodings(const VideoLayerPlan& plan, std::shared_ptr<LocalTrack> track) {
  const std::optional<SenderParameters> parameters = track->senderParameters();
  if (!parameters) co_return;  // no transceiver yet
  co_await track->setSenderParameters(withPlannedEncodings(*parameters, plan));
}

// --- screen share ---

QCoro::Task<bool> LiveKitRoomController::startScreenShare(ShareQuality quality, bool withSound, CaptureSource source) {
  // The answer tells whether sound went along, not whether the share runs: a share without sound
  // gives false too, while a failed capture or publish throws.
  if (!local_ || share_) co_return false;
  QPointer<LiveKitRoomController> self(this);
  const SharePublishSettings settings = SharePublishSettings::forSource(true, quality, source);
  // The capturer learns the ids it may capture from a listing.
  if (source.id) co_await listSources();
  if (!self) co_return false;
  // The ring goes up before the capture starts, so each failure below has to take it down again.
  co_await showFrame(source);
  if (!self) co_return false;

  MediaEngine::ScreenShareTracks tracks;
  std::exception_ptr failure;
  try {
    const ScreenCaptureOptions capture = shareCaptureOptions(source, settings);
    tracks = co_await runtime_.createScreenShareTracks(capture, withSound);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;
  if (failure) {
    hideFrame();
    std::rethrow_exception(failure);
  }
  // Read again after the awaits, since the room may have ended meanwhile.
  const std::shared_ptr<LocalParticipant> participant = local_;
  try {
    // Thrown inside the try, so that this case shares the clean-up of a failed publish.
    if (!participant) throw std::runtime_error("the room ended while the share was starting");
    co_await participant->publishVideo(tracks.video, sharePublishOptions(settings));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;
  if (failure) {
    hideFrame();
    // Neither track is in a member yet, so stopScreenShare and dropVideo could not find them; they
    // have to be stopped here.
    co_await stopQuietly(tracks.video);
    co_await stopQuietly(tracks.audio);
    std::rethrow_exception(failure);
  }
  // From here on stopScreenShare and dropVideo are responsible for the video track.
  share_ = tracks.video;
  co_await applyEncodings(settings, tracks.video);
  if (!self) co_return false;
  if (source.isWindow) watchShareSize(tracks.video);
  // A null audio track, when no sound was asked for or none came, simply gives false.
  const bool sound = co_await publishShareSound(tracks.audio);
  if (self) emit changed();
  co_return sound;
}

// Moves the running share to another source by restarting its track, so the publication stays.
// Each await may see the share stopped, hence the repeated checks of share_.
QCoro::Task<void> LiveKitRoomController::switchShareMonitor(CaptureSource source, ShareQuality quality) {
  if (!share_) co_return;
  QPointer<LiveKitRoomController> self(this);
  const SharePublishSettings settings = SharePublishSettings::forSource(true, quality, source);
  co_await listSources();
  if (!self || !share_) co_return;
  unwatchShareSize();
  // Remembered before showFrame overwrites it, so that a failed restart can put the ring back
  // around the old source.
  const std::optional<CaptureSource> previous = framedSource_;
  co_await showFrame(source);
  if (!self || !share_) co_return;
  const std::shared_ptr<LocalTrack> track = share_;
  std::exception_ptr failure;
  try {
    co_await track->restart(shareCaptureOptions(source, settings));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    if (previous) {
      co_await showFrame(*previous);
    } else {
      hideFrame();
    }
    std::rethrow_exception(failure);
  }
  co_await applyEncodings(settings, track);
  if (!self) co_return;
  // The share may have been stopped or replaced while the encodings were set; only the current
  // track is watched.
  if (source.isWindow && share_ == track) watchShareSize(track);
  emit changed();
}

// Changes only what the sender encodes; the capture and the ring stay as they are.
QCoro::Task<void> LiveKitRoomController::applyShareSize(ShareQuality quality, CaptureSource source) {
  if (!share_) co_return;
  const SharePublishSettings settings = SharePublishSettings::forSource(true, quality, source);
  co_await applyEncodings(settings, share_);
}

QCoro::Task<void> LiveKitRoomController::stopScreenShare() {
  // Cleared first, so that a switchShareMonitor waiting at one of its checks sees that the share
  // is gone and gives up.
  const std::shared_ptr<LocalTrack> track = std::exchange(share_, nullptr);
  hideFrame();
  unwatchShareSize();
  QPointer<LiveKitRoomController> self(this);
  // The sound goes before the video, and it is stopped even when there was no video track to take.
  co_await stopShareSound();
  if (!self || !track) co_return;
  if (local_) co_await unpublishQuietly(local_, track);
  co_await stopQuietly(track);
  if (self) emit changed();
}

QCoro::Task<void> LiveKitRoomController::setLocalSharePaused(bool paused) {
  if (share_) co_await share_->setMuted(paused);
}

// As in setCameraPaused, the loop ends after its one await, because remoteShares_ may be replaced
// meanwhile.
QCoro::Task<void> LiveKitRoomController::setSharePaused(QString identity, bool paused) {
  for (const RemoteShare& share : remoteShares_) {
    if (share.identity != identity) continue;
    if (share.publication) co_await share.publication->setEnabled(!paused);
    co_return;
  }
}

// --- share sound ---

QCoro::Task<bool> LiveKitRoomController::setShareSound(bool on, CaptureSource source) {
  // Answers whether the sound is on afterwards: false without a share, after switching off or on
  // failure, true when it was already on. A failed capture is only logged, so the share itself
  // goes on.
  if (!share_) co_return false;
  if (!on) {
    co_await stopShareSound();
    co_return false;
  }
  if (shareSound_) co_return true;
  QPointer<LiveKitRoomController> self(this);
  std::shared_ptr<LocalTrack> audio;
  try {
    audio = co_await captureShareSound(source);
  } catch (const std::exception& e) {
    log::debug(logCategory(), QStringLiteral("the share's sound would not be captured: ") + e.what());
    co_return false;
  }
  if (!self) co_return false;
  co_return co_await publishShareSound(audio);
}

// Opens a second screen capture for the sound alone, since the sound comes together with a video
// track. The video is held to one frame a second.
QCoro::Task<std::shared_ptr<LocalTrack>> LiveKitRoomController::captureShareSound(CaptureSource source) {
  ScreenCaptureOptions capture;
  capture.sourceId = source.id;
  capture.width = 1920;
  capture.height = 1080;
  capture.encodingFrameRate = 15;
  capture.encodingMaxBitrate = 2500000;
  capture.maxFrameRate = 1.0;
  MediaEngine::ScreenShareTracks tracks = co_await runtime_.createScreenShareTracks(capture, true);
  if (!tracks.audio) {
    // Without sound the carrier has no use, and left alone it would go on capturing.
    co_await stopQuietly(tracks.video);
    co_return std::shared_ptr<LocalTrack>();
  }
  // The carrier's video is never published; it only keeps the sound's capture alive.
  shareSoundCarrier_ = tracks.video;
  co_return tracks.audio;
}

// Takes charge of the track: unless the controller is gone, it ends up either in shareSound_ or
// stopped. Failures are logged and give false, so a share goes on without its sound.
QCoro::Task<bool> LiveKitRoomController::publishShareSound(std::shared_ptr<LocalTrack> track) {
  if (!track) co_return false;
  if (!local_) {
    co_await stopQuietly(track);
    co_return false;
  }
  QPointer<LiveKitRoomController> self(this);
  bool published = false;
  try {
    co_await local_->publishAudio(track, shareSoundPublishOptions());
    published = true;
  } catch (const std::exception& e) {
    log::debug(logCategory(), QStringLiteral("the share's sound would not be published: ") + e.what());
  }
  if (!self) co_return false;
  if (!published) {
    co_await stopQuietly(track);
    co_return false;
  }
  // Stored only once it is published.
  shareSound_ = track;
  co_return true;
}

QCoro::Task<void> LiveKitRoomController::stopShareSound() {
  const std::shared_ptr<LocalTrack> sound = std::exchange(shareSound_, nullptr);
  const std::shared_ptr<LocalTrack> carrier = std::exchange(shareSoundCarrier_, nullptr);
  if (!sound) co_return;
  // Order matters: the sound is unpublished, then stopped, and the carrier goes last because it
  // keeps the capture alive.
  if (local_) co_await unpublishQuietly(local_, sound);
  co_await stopQuietly(sound);
  co_await stopQuietly(carrier);
}

// --- size watch and ring ---

void LiveKitRoomController::watchShareSize(const std::shared_ptr<LocalTrack>& track) {
  // Ends an earlier watch and forgets its size, so that sizes of two sources are not mixed.
  unwatchShareSize();
  shareSizeWatch_ = track->watchFrameSize([this](int width, int height) {
    // A width or height of zero is no usable size and is passed over.
    if (width > 0 && height > 0) settledShareSize_.frame(ShareFrameSize{height, width});
  });
}

void LiveKitRoomController::unwatchShareSize() {
  shareSizeWatch_.cancel();
  settledShareSize_.reset();
}

QCoro::Task<void> LiveKitRoomController::showFrame(CaptureSource source) {
  framedSource_ = source;
  QPointer<LiveKitRoomController> self(this);
  const bool shown = co_await sharingFrame_.show(source);
  // Only the latest request may clear the source: if showing A fails after B was asked for,
  // framedSource_ already names B and stays.
  if (self && !shown && framedSource_ == source) framedSource_.reset();
}

void LiveKitRoomController::hideFrame() {
  framedSource_.reset();
  // Not awaited, so that callers can go on with their clean-up or rethrow at once.
  runDetached(QStringLiteral("hiding the sharing frame"), sharingFrame_.hide());
}

// --- sources ---

QCoro::Task<QList<CaptureSource>> LiveKitRoomController::listSources() {
  const QList<DesktopSource> sources = co_await runtime_.desktopSources();
  std::optional<QString> own;
  try {
    // The lookup is optional and may throw; the list is then built without an own window id.
    if (ownWindowId_) own = ownWindowId_();
  } catch (const std::exception&) {
  }
  co_return screenList(sources, runtime_.displays(), own);
}

QCoro::Task<std::optional<QByteArray>> LiveKitRoomController::screenPicture(QString sourceId) {
  const std::optional<QByteArray> bytes = co_await runtime_.sourceThumbnail(sourceId, 0, 0);
  if (!bytes) co_return std::nullopt;
  co_return drawableWindowsScreenPicture(*bytes);
}

QCoro::Task<std::optional<CaptureSource>> LiveKitRoomController::requestScreenCapture() {
  co_await runtime_.requestFullScreenCapture();
  // Read after the request; with no display listed, 1080 x 2220 stands in. No id is set, so
  // startScreenShare skips the listing for this source.
  const QList<Display> displays = runtime_.displays();
  CaptureSource phone;
  phone.width = displays.isEmpty() ? 1080 : displays.first().width;
  phone.height = displays.isEmpty() ? 2220 : displays.first().height;
  phone.primary = true;
  phone.sizeKey = ShareSizeKey::shortSide;
  co_return phone;
}

// Disconnect, steps 5 to 7: everything is taken first, so that a join meanwhile starts clean.
QCoro::Task<void> LiveKitRoomController::dropVideo() {
  const std::shared_ptr<LocalTrack> share = std::exchange(share_, nullptr);
  // hideFrame also clears framedSource_, which covers a share that has its ring but no track yet.
  if (share || framedSource_) hideFrame();
  unwatchShareSize();
  const std::shared_ptr<LocalTrack> sound = std::exchange(shareSound_, nullptr);
  const std::shared_ptr<LocalTrack> carrier = std::exchange(shareSoundCarrier_, nullptr);
  const std::shared_ptr<LocalTrack> camera = std::exchange(camera_, nullptr);
  // The tracks are only stopped here, not unpublished as in stopScreenShare and stopCamera.
  co_await stopQuietly(share);
  if (sound) {
    co_await stopQuietly(sound);
    co_await stopQuietly(carrier);
  }
  co_await stopQuietly(camera);
}

}  // namespace ravok::calls
