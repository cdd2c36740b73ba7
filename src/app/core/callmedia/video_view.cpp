#include "core/callmedia/video_view.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>

#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/thread_handoff.h"

namespace ravok::callmedia {

namespace {

// A display frame: a new picture shows at the next one.
constexpr int kPollMs = 16;

// The picture's place: the largest rectangle of the frame's shape inside `box`, centred.
QRectF containedIn(const QRectF& box, const QSize& frame) {
  if (frame.isEmpty() || box.isEmpty()) return {};
  const double scale = std::min(box.width() / frame.width(), box.height() / frame.height());
  const QSizeF size(frame.width() * scale, frame.height() * scale);
  return QRectF(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2, size.width(),
                size.height());
}

}  // namespace

VideoView::VideoView(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  poll_.setInterval(kPollMs);
  QObject::connect(&poll_, &QTimer::timeout, this, &VideoView::poll);
  QObject::connect(this, &VideoView::frameSizeChanged, this, [this] {
    const QSize size = frameSize();
    setImplicitSize(size.width(), size.height());
  });
  // A frame that came while hidden shows as soon as the view does.
  QObject::connect(this, &QQuickItem::visibleChanged, this, &VideoView::poll);
}

VideoView::~VideoView() {
  if (media_) media_->addWatchers(-1);
}

void VideoView::setTrack(const RemoteVideo& track) {
  if (track == track_) return;
  track_ = track;
  const auto own = std::dynamic_pointer_cast<GstRemoteTrack>(track.track());
  setSource(own ? own->media() : nullptr);
  emit trackChanged();
}

void VideoView::setTrackRef(const QVariant& ref) {
  const calls::media::VideoTrackRef track = ref.value<calls::media::VideoTrackRef>();
  if (track == video_) return;
  video_ = track;
  if (const auto remote = std::dynamic_pointer_cast<GstRemoteTrack>(track.track)) {
    setSource(remote->media());
  } else if (const auto local = std::dynamic_pointer_cast<GstLocalTrack>(track.track)) {
    setSource(local->preview());
  } else {
    setSource(nullptr);
  }
  emit trackRefChanged();
}

void VideoView::setSource(std::shared_ptr<ReceivedMedia> media) {
  const CallbackVisit visit(this);
  if (media != media_) {
    // The old one first: a view moved from one camera to another holds one capture at a time.
    if (media_) media_->addWatchers(-1);
    media_ = std::move(media);
    if (media_) media_->addWatchers(1);
  }
  drawnFrame_ = 0;
  fresh_ = true;
  if (media_) {
    poll_.start();
    poll();
  } else {
    poll_.stop();
  }
  update();
}

void VideoView::setMirrored(bool mirrored) {
  const CallbackVisit visit(this);
  if (mirrored_ == mirrored) return;
  mirrored_ = mirrored;
  emit mirroredChanged();
  update();
}

QSize VideoView::frameSize() const {
  const CallbackVisit visit(this);
  return frameSize_;
}

void VideoView::poll() {
  const CallbackVisit visit(this);
  // Hidden (a page not shown, a room under the full-screen picture), a new frame would still have
  // the whole window drawn again.
  if (!media_ || !isVisible() || media_->frames.load() == drawnFrame_) return;
  fresh_ = true;
  update();
}

QSGNode* VideoView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The render thread, while the main thread waits (in Qt, unseen by ThreadSanitizer).
  const CallbackVisit visit(this);
  // A black ground with the picture over it.
  auto* ground = static_cast<QSGRectangleNode*>(old);
  if (!ground) {
    ground = window()->createRectangleNode();
    ground->setColor(Qt::black);
  }
  ground->setRect(boundingRect());
  auto* picture = static_cast<QSGImageNode*>(ground->firstChild());

  if (fresh_ && media_) {
    fresh_ = false;
    QImage frame;
    {
      const std::lock_guard lock(media_->frameMutex);
      frame = media_->latestFrame;
    }
    drawnFrame_ = media_->frames.load();
    if (!frame.isNull()) {
      const bool added = !picture;
      if (added) {
        picture = window()->createImageNode();
        picture->setOwnsTexture(true);
        picture->setFiltering(QSGTexture::Linear);
      }
      picture->setTexture(window()->createTextureFromImage(frame));
      // Into the drawn tree only with its texture: the software renderer reads a node as it is
      // added, and one without a texture crashes it (a view whose first frame comes late).
      if (added) ground->appendChildNode(picture);
      if (frame.size() != frameSize_) {
        frameSize_ = frame.size();
        // Not while the scene graph syncs: the item's own thread hears of it after.
        QMetaObject::invokeMethod(this, &VideoView::frameSizeChanged, Qt::QueuedConnection);
      }
    }
  }
  if (!media_ && picture) {
    ground->removeChildNode(picture);
    delete picture;
    picture = nullptr;
  }
  if (picture) {
    picture->setRect(containedIn(boundingRect(), frameSize_));
    picture->setTextureCoordinatesTransform(mirrored_ ? QSGImageNode::MirrorHorizontally : QSGImageNode::NoTransform);
  }
  return ground;
}

}  // namespace ravok::callmedia
