/*
 * Computes the pan and zoom geometry of a square crop in free functions and drives it from a model
 * that decodes, shows and encodes one picture. Decoding starts in the constructor while the
 * viewport's side arrives through layout(); whichever comes second centres the picture. Gestures
 * then replace view_ through the clamping functions. use() freezes that view, converts it to image
 * pixels and encodes on a worker, and closeRequested carries the bytes out. showAvatarCropper()
 * owns the model while its dialog or page is open.
 */
#include "features/people/avatar_cropper.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "core/base/task.h"
#include "core/media/bounded_image.h"
#include "core/media/private_files.h"

namespace ravok::people {
namespace {

QUrl viewUrl(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/People/") + QLatin1String(file));
}

// Written as `side > 0` so that NaN fails too; a zero width or height would make the scale below
// divide by zero.
bool usable(int width, int height, double side) { return width > 0 && height > 0 && side > 0; }

}  // namespace

QSizeF coverSize(int width, int height, double side) {
  if (!usable(width, height, side)) return {};
  // A 4000x3000 picture in a viewport of 300 has k = 300 / 3000 = 0.1 and is drawn at 400x300.
  const double k = side / std::min(width, height);
  return QSizeF(width * k, height * k);
}

CropView centredView(int width, int height, double side) {
  const QSizeF cover = coverSize(width, height, side);
  // Half the overhang goes to each side: 400x300 in a viewport of 300 gives tx = -50 and ty = 0.
  return CropView{1.0, -(cover.width() - side) / 2, -(cover.height() - side) / 2};
}

CropView clampedView(CropView view, int width, int height, double side) {
  if (!usable(width, height, side)) return view;
  const QSizeF cover = coverSize(width, height, side);
  // The zoom is held first because the translation limits depend on it. With a 400x300 cover in a
  // viewport of 300, zoom 2 allows tx from -500 to 0 and ty from -300 to 0.
  view.zoom = std::clamp(view.zoom, kMinZoom, kMaxZoom);
  view.tx = std::clamp(view.tx, side - cover.width() * view.zoom, 0.0);
  view.ty = std::clamp(view.ty, side - cover.height() * view.zoom, 0.0);
  return view;
}

CropView pannedView(CropView view, QPointF by, int width, int height, double side) {
  view.tx += by.x();
  view.ty += by.y();
  return clampedView(view, width, height, side);
}

CropView zoomedView(CropView view, double factor, QPointF focus, int width, int height, double side) {
  // The negated test also turns away NaN, which would otherwise spread into the zoom and both
  // translations.
  if (!(factor > 0)) return view;
  // The translation below uses this held zoom, not the raw product; otherwise the picture would
  // slide under the pointer when the zoom is already at its limit.
  const double zoom = std::clamp(view.zoom * factor, kMinZoom, kMaxZoom);
  // The picture's point under the focus before and after.
  const double cx = (focus.x() - view.tx) / view.zoom;
  const double cy = (focus.y() - view.ty) / view.zoom;
  // With tx = -50, zoom 1 and focus x = 150, cx is 200; at zoom 2 the new tx is 150 - 400 = -250.
  // Near an edge the clamp wins over keeping the focus point in place.
  return clampedView(CropView{zoom, focus.x() - cx * zoom, focus.y() - cy * zoom}, width, height, side);
}

media::AvatarCrop cropOf(CropView view, int width, int height, double side) {
  if (!usable(width, height, side) || !(view.zoom > 0)) return {};
  // For 4000x3000 in a viewport of 300, d is 10. The centred view (tx = -50) cuts at x = 500 with
  // side 3000; zoom 2 with tx = -250 cuts at x = 1250 with side 1500.
  const double d = std::min(width, height) / side;  // image pixels per viewport pixel at zoom 1
  return media::AvatarCrop{int(std::round(-view.tx / view.zoom * d)), int(std::round(-view.ty / view.zoom * d)),
                           int(std::round(side / view.zoom * d))};
}

AvatarCropperModel::AvatarCropperModel(PeopleEnv env, media::PickedFile file, bool inDialog, QObject* parent)
    : QObject(parent), env_(std::move(env)), file_(std::move(file)), inDialog_(inDialog) {
  runDetached(QStringLiteral("cropper decode"), load());
}

AvatarCropperModel::~AvatarCropperModel() = default;

int AvatarCropperModel::phase() const {
  // Loading is tested first, since failed_ has no meaning until the decode has ended.
  if (loading_) return 0;
  return failed_ ? 2 : 1;
}

QCoro::Task<void> AvatarCropperModel::load() {
  // The model can be destroyed while this coroutine waits for the worker, so `self` is tested
  // before any member is touched again.
  QPointer<AvatarCropperModel> self(this);
  std::optional<QImage> image;
  if (!file_.path.isEmpty()) {
    image = co_await media::decodePictureFileOnWorker(file_.path);
  } else {
    // Captures the bytes and not `this`, so the worker doesn't depend on the model's lifetime.
    auto decode = [held = file_.held]() -> std::optional<QImage> {
      QBuffer buffer;
      buffer.setData(held);
      buffer.open(QIODevice::ReadOnly);
      return media::decodePicture(buffer, [](QSize upright) { return upright; });
    };
    image = co_await media::offThread(std::move(decode));
  }
  if (!self) co_return;
  loading_ = false;
  failed_ = !image;
  image_ = std::move(image);
  // layout() may have run before there was a picture to centre; in that case it is done here, and
  // centred_ keeps a later layout from undoing the user's placement.
  if (image_ && side_ > 0 && !centred_) {
    centred_ = true;
    view_ = centredView(image_->width(), image_->height(), side_);
  }
  emit changed();
  emit viewChanged();
}

QUrl AvatarCropperModel::picture() const {
  // A picture that came as bytes has no file to point to, so its URL stays empty although image_
  // is set.
  if (!image_ || file_.path.isEmpty() || side_ <= 0) return {};
  // Decoded for the largest zoom's detail, bounded like every picture the views show.
  const QSizeF cover = coverSize(image_->width(), image_->height(), side_) * 2;
  return media::BoundedImage::forBox(file_.path, cover, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0).url();
}

double AvatarCropperModel::coverWidth() const {
  return image_ ? coverSize(image_->width(), image_->height(), side_).width() : 0;
}

double AvatarCropperModel::coverHeight() const {
  return image_ ? coverSize(image_->width(), image_->height(), side_).height() : 0;
}

void AvatarCropperModel::setView(CropView view) {
  // A drag against an edge clamps back to the same view and signals nothing.
  if (view == view_) return;
  view_ = view;
  emit viewChanged();
}

void AvatarCropperModel::layout(double side) {
  if (side == side_ || !(side > 0)) return;
  side_ = side;
  if (image_) {
    if (!centred_) {
      centred_ = true;
      view_ = centredView(image_->width(), image_->height(), side_);
    } else {
      // A new size keeps the placement, held over the viewport.
      view_ = clampedView(view_, image_->width(), image_->height(), side_);
    }
  }
  // Both signals are needed: picture() depends on the side and is notified by `changed`, the cover
  // sizes by `viewChanged`.
  emit changed();
  emit viewChanged();
}

void AvatarCropperModel::pan(double dx, double dy) {
  // Once use() has taken the crop, the view stays fixed so that what is shown matches what is
  // encoded.
  if (!image_ || using_) return;
  setView(pannedView(view_, QPointF(dx, dy), image_->width(), image_->height(), side_));
}

void AvatarCropperModel::zoomBy(double factor, double focusX, double focusY) {
  if (!image_ || using_) return;
  setView(zoomedView(view_, factor, QPointF(focusX, focusY), image_->width(), image_->height(), side_));
}

void AvatarCropperModel::wheel(double angleDelta, double focusX, double focusY) {
  // The power makes turns add up and cancel: 240 zooms by 1.21, and -120 after 120 returns to the
  // same zoom unless a limit was hit.
  zoomBy(std::pow(1.1, angleDelta / 120.0), focusX, focusY);
}

void AvatarCropperModel::use() {
  if (!image_ || using_ || !(side_ > 0)) return;
  // Set before the work starts, so a second press does nothing. It stays set after success, which
  // also keeps dismiss() from sending a second answer.
  using_ = true;
  emit changed();
  runDetached(QStringLiteral("cropper encode"), encode(cropOf(view_, image_->width(), image_->height(), side_)));
}

QCoro::Task<void> AvatarCropperModel::encode(media::AvatarCrop crop) {
  QPointer<AvatarCropperModel> self(this);
  // The picture is shared with the worker, never copied: the square is read in place.
  auto work = [picture = *image_, crop] { return media::encodeAvatarJpeg(picture, crop); };
  std::optional<QByteArray> jpeg;
  try {
    jpeg = co_await media::offThread(std::move(work));
  } catch (...) {
    // A throwing encoder is handled like one that returned nothing.
    jpeg.reset();
  }
  if (!self) co_return;
  if (!jpeg) {
    // Released before the toast so the user can adjust the crop, try again or close.
    using_ = false;
    emit changed();
    env_.toast(env_.texts().text("cropFailed"), true);
    co_return;
  }
  emit closeRequested(*jpeg);
}

void AvatarCropperModel::dismiss() {
  if (using_) return;
  emit closeRequested(QVariant());
}

QCoro::Task<std::optional<QByteArray>> showAvatarCropper(PeopleEnv env, media::PickedFile file) {
  // Read once, so the model's inDialog and the surface chosen below agree even if the window is
  // resized meanwhile.
  const bool wide = env.wide();
  const design::SurfaceModel<AvatarCropperModel> model(new AvatarCropperModel(env, std::move(file), wide));
  std::optional<QVariant> answer;
  if (wide) {
    design::SheetSpec sheet;
    sheet.maxWidth = 480;
    sheet.scrollable = false;
    sheet.content.url = viewUrl("AvatarCropperDialog.qml");
    sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
    answer = co_await env.overlays.showAdaptiveSheet(std::move(sheet));
  } else {
    design::DialogSpec page;
    page.content.url = viewUrl("AvatarCropperPage.qml");
    page.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
    answer = co_await env.overlays.showDesignDialog(std::move(page));
  }
  // dismiss() sends an invalid QVariant, so the type check separates it from a JPEG; a surface
  // closed without an answer ends here too.
  if (!answer || answer->typeId() != QMetaType::QByteArray) co_return std::nullopt;
  co_return std::optional<QByteArray>(answer->toByteArray());
}

}  // namespace ravok::people
