#include "core/callmedia/video_view.h"

#include <QtQuick/qsgtexture_platform.h>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <cmath>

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

// Whether this window's scene graph draws with desktop OpenGL, its context current on this thread
// (the render thread while the scene graph syncs).
bool drawsWithDesktopGl(QQuickWindow* window) {
  const QSGRendererInterface* renderer = window->rendererInterface();
  const QOpenGLContext* context = QOpenGLContext::currentContext();
  return renderer && renderer->graphicsApi() == QSGRendererInterface::OpenGL && context && !context->isOpenGLES();
}

// The item's drawn tree: a black ground and, once a frame came, the picture over it.
//
// Under desktop OpenGL the picture has one texture per frame size, and each new frame is written
// into it: an image texture made per frame (createTextureFromImage) costs a new texture, a copy
// that converts the frame's format and a full upload on every frame, which a software rasteriser
// pays on the CPU. Frames come as RGB32, which is BGRA in memory, so the upload reads the frame's
// own pixels. Elsewhere (the software scene graph, GLES, other APIs) each frame becomes an image
// texture of its own; the way is chosen once, as a node lives within one scene graph.
class PictureNode final : public QSGNode {
 public:
  explicit PictureNode(QQuickWindow* window)
      : ground(window->createRectangleNode()), inPlace_(drawsWithDesktopGl(window)) {
    ground->setColor(Qt::black);
    appendChildNode(ground);
  }
  ~PictureNode() override { dropTexture(); }
  PictureNode(const PictureNode&) = delete;
  PictureNode& operator=(const PictureNode&) = delete;

  void show(QQuickWindow* window, const QImage& frame) {
    const bool added = !picture;
    if (added) {
      picture = window->createImageNode();
      picture->setFiltering(QSGTexture::Linear);
      picture->setOwnsTexture(!inPlace_);
    }
    if (inPlace_) {
      write(window, frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32));
    } else {
      picture->setTexture(window->createTextureFromImage(frame));
    }
    // Into the drawn tree only with its texture: the software renderer reads a node as it is
    // added, and one without a texture crashes it (a view whose first frame comes late).
    if (added) {
      ground->appendChildNode(picture);
    } else {
      picture->markDirty(QSGNode::DirtyMaterial);
    }
  }

  void clear() {
    if (!picture) return;
    ground->removeChildNode(picture);
    delete picture;
    picture = nullptr;
    dropTexture();
  }

  QSGRectangleNode* ground;
  QSGImageNode* picture = nullptr;

 private:
  void write(QQuickWindow* window, const QImage& frame) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    // The scene graph's own GL state is put back as it was, and it forgets what it knew of it.
    window->beginExternalCommands();
    GLint bound = 0;
    GLint rowLength = 0;
    GLint alignment = 0;
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    gl->glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    gl->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    if (frame.size() != size_) {
      GLuint texture = 0;
      gl->glGenTextures(1, &texture);
      gl->glBindTexture(GL_TEXTURE_2D, texture);
      gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width(), frame.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                       nullptr);
      QSGTexture* wrapper = QNativeInterface::QSGOpenGLTexture::fromNative(texture, window, frame.size());
      wrapper->setFiltering(QSGTexture::Linear);
      // The node lets go of the old texture before it goes.
      picture->setTexture(wrapper);
      dropTexture();
      texture_ = texture;
      wrapper_ = wrapper;
      size_ = frame.size();
    } else {
      gl->glBindTexture(GL_TEXTURE_2D, texture_);
    }
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(frame.bytesPerLine() / 4));
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width(), frame.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                        frame.constBits());
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    window->endExternalCommands();
  }

  // The wrapper does not own the GL texture. Nodes go on the render thread with the context
  // current; without one (a context already lost) the name has gone with it.
  void dropTexture() {
    delete wrapper_;
    wrapper_ = nullptr;
    if (texture_ != 0) {
      if (QOpenGLContext* context = QOpenGLContext::currentContext())
        context->functions()->glDeleteTextures(1, &texture_);
      texture_ = 0;
    }
    size_ = {};
  }

  const bool inPlace_;
  GLuint texture_ = 0;
  QSGTexture* wrapper_ = nullptr;
  QSize size_;
};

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
  auto* node = static_cast<PictureNode*>(old);
  if (!node) node = new PictureNode(window());
  node->ground->setRect(boundingRect());

  if (fresh_ && media_) {
    fresh_ = false;
    // The count before the picture: the chain stores a picture, then counts it. Read the other way
    // round, a picture stored between the two reads would be counted as drawn while the one before
    // it shows, and stay unseen until the next one came (for ever, for a last or a single one).
    drawnFrame_ = media_->frames.load();
    QImage frame;
    {
      // A shared copy: the chain replaces the image with each frame and never writes into one.
      const std::lock_guard lock(media_->frameMutex);
      frame = media_->latestFrame;
    }
    if (!frame.isNull()) {
      node->show(window(), frame);
      if (frame.size() != frameSize_) {
        frameSize_ = frame.size();
        // Not while the scene graph syncs: the item's own thread hears of it after.
        QMetaObject::invokeMethod(this, &VideoView::frameSizeChanged, Qt::QueuedConnection);
      }
    }
  }
  if (!media_) node->clear();
  if (node->picture) {
    const QRectF place = containedIn(boundingRect(), frameSize_);
    node->picture->setRect(place);
    // A frame drawn at its own size (a full-screen share of a screen like this one) needs no
    // filtering, and a software rasteriser reads one texel per pixel for it instead of four.
    const QSizeF drawn = mapRectToScene(place).size() * window()->effectiveDevicePixelRatio();
    const bool ownSize =
        std::abs(drawn.width() - frameSize_.width()) < 0.5 && std::abs(drawn.height() - frameSize_.height()) < 0.5;
    node->picture->setFiltering(ownSize ? QSGTexture::Nearest : QSGTexture::Linear);
    const auto transform = mirrored_ ? QSGImageNode::MirrorHorizontally : QSGImageNode::NoTransform;
    if (node->picture->textureCoordinatesTransform() != transform) {
      node->picture->setTextureCoordinatesTransform(transform);
      // Qt's image node rebuilds its vertices for it but tells the renderer of a new material only,
      // and the OpenGL renderer keeps the vertices it had: the picture turned only once redrawn whole.
      node->picture->markDirty(QSGNode::DirtyGeometry);
    }
  }
  return node;
}

}  // namespace ravok::callmedia
