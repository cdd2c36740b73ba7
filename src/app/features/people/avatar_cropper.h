#pragma once
// The avatar cropper: a picked picture in a circular viewport that the user drags and zooms (1 to 5
// times), cut as the square the viewport shows and encoded as the avatar JPEG. The viewer's one
// transform (zoom and translation, in viewport pixels) lives here; the view draws the picture
// through it and hands drags, wheel turns and pinches back. The picture is drawn at cover size (its
// shorter side fills the viewport), never shows anything beyond its edges, and is centred once, at
// its first layout; later layouts keep the user's placement.
//
// The picture is read from its file and decoded only through the bounded decoder, on a worker: a
// file that is no picture, or that would decode beyond the allocation limit (a decompression bomb),
// gives "That image couldn't be opened." and never reaches the service. Encoding runs on a worker
// too, so the window keeps drawing while a large crop is encoded.
//
// Main thread. Work that ends after the cropper closed is dropped.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/media/avatar_cache.h"
#include "core/media/engine_images.h"
#include "core/media/media_platform.h"
#include "features/people/people_env.h"

namespace ravok::people {

inline constexpr double kMinZoom = 1.0;
inline constexpr double kMaxZoom = 5.0;

// The viewer's transform: the cover-size picture scaled by `zoom`, then moved by (tx, ty).
struct CropView {
  double zoom = 1.0;
  double tx = 0.0;
  double ty = 0.0;
  bool operator==(const CropView&) const = default;
};

// The picture's drawn size at zoom 1 in a viewport of side `side`: its shorter side fills it.
QSizeF coverSize(int width, int height, double side);
// The picture centred in the viewport at zoom 1.
CropView centredView(int width, int height, double side);
// The zoom held to 1..5 and the translation to what keeps the picture over the whole viewport.
CropView clampedView(CropView view, int width, int height, double side);
CropView pannedView(CropView view, QPointF by, int width, int height, double side);
// Zoomed by `factor` about `focus` (viewport pixels), which stays over the same point of the picture.
CropView zoomedView(CropView view, double factor, QPointF focus, int width, int height, double side);
// The square the viewport shows, in image pixels, halves rounded away from zero.
media::AvatarCrop cropOf(CropView view, int width, int height, double side);

class AvatarCropperModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the picture flow")
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)
  // 0 loading, 1 ready, 2 failed.
  Q_PROPERTY(int phase READ phase NOTIFY changed)
  Q_PROPERTY(bool using READ isUsing NOTIFY changed)
  Q_PROPERTY(QUrl picture READ picture NOTIFY changed)
  Q_PROPERTY(double coverWidth READ coverWidth NOTIFY viewChanged)
  Q_PROPERTY(double coverHeight READ coverHeight NOTIFY viewChanged)
  Q_PROPERTY(double zoom READ zoom NOTIFY viewChanged)
  Q_PROPERTY(double tx READ tx NOTIFY viewChanged)
  Q_PROPERTY(double ty READ ty NOTIFY viewChanged)

 public:
  AvatarCropperModel(PeopleEnv env, media::PickedFile file, bool inDialog, QObject* parent = nullptr);
  ~AvatarCropperModel() override;

  bool inDialog() const { return inDialog_; }
  int phase() const;
  bool isUsing() const { return using_; }
  QUrl picture() const;
  double coverWidth() const;
  double coverHeight() const;
  double zoom() const { return view_.zoom; }
  double tx() const { return view_.tx; }
  double ty() const { return view_.ty; }
  CropView view() const { return view_; }
  double viewportSide() const { return side_; }
  // The decoded picture, upright; none while loading or when it could not be opened.
  const std::optional<QImage>& image() const { return image_; }

  // The viewport's side, on every layout; the first one with a picture centres it.
  Q_INVOKABLE void layout(double side);
  Q_INVOKABLE void pan(double dx, double dy);
  Q_INVOKABLE void zoomBy(double factor, double focusX, double focusY);
  // A wheel turn of `angleDelta` eighths of a degree: 120 (one notch) zooms by 1.1.
  Q_INVOKABLE void wheel(double angleDelta, double focusX, double focusY);
  // "Use photo": closes with the JPEG, or stays with a failure toast.
  Q_INVOKABLE void use();
  Q_INVOKABLE void dismiss();

 signals:
  void changed();
  void viewChanged();
  // The JPEG bytes, or nothing when the cropper closes without a picture.
  void closeRequested(const QVariant& value);

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> encode(media::AvatarCrop crop);
  void setView(CropView view);

  PeopleEnv env_;
  media::PickedFile file_;
  bool inDialog_;
  bool loading_ = true;
  bool failed_ = false;
  bool centred_ = false;
  bool using_ = false;
  double side_ = 0;
  CropView view_;
  std::optional<QImage> image_;
};

// The cropper: a 480-wide dialog on wide windows, a page on compact ones. The JPEG, or nothing
// when the user closed it.
QCoro::Task<std::optional<QByteArray>> showAvatarCropper(PeopleEnv env, media::PickedFile file);

}  // namespace ravok::people
