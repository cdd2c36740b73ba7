#pragma once
// Stored pictures shown in the views are decoded no larger than the box that shows them: the image
// provider "bounded" decodes a picture file straight at a size within its bounds (aspect kept,
// never scaled up), so a 48-megapixel photo in a 300 × 200 tile costs a 450 × 300 picture. The
// bounds travel in the image URL: the same file at two sizes is two entries of Qt Quick's cache.
// Nothing is cached here, failures included: a file that could not be decoded (still being
// written, say) is decoded afresh when a view asks for it again.
// Threads: the provider runs on Qt Quick's image loader threads. Failures: an unreadable picture
// gives an empty image, which Qt Quick reports as the Image's error status.

#include <QQuickImageProvider>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <optional>

namespace ravok::media {

// The bound of one side: the box side in physical pixels, rounded up (at least 1); 4096 for an
// unbounded, non-finite or larger side.
inline constexpr int kMaxBound = 4096;
int boundFor(double logicalSide, double devicePixelRatio);

// The size to decode a picture of `own` size at within the bounds.
QSize boundedTarget(QSize own, int maxWidth, int maxHeight);

struct BoundedImage {
  QString file;
  int maxWidth = kMaxBound;
  int maxHeight = kMaxBound;

  static BoundedImage forBox(QString file, QSizeF box, double devicePixelRatio);
  // The URL of the picture for an Image's source: "image://bounded/<w>x<h>/<encoded path>".
  QUrl url() const;
  // The picture that an image id (the URL after "image://bounded/") names, or none.
  static std::optional<BoundedImage> fromId(const QString& id);
  // "BoundedImage(<file>, <maxWidth>×<maxHeight>)"
  QString toString() const;
  bool operator==(const BoundedImage&) const = default;
};
size_t qHash(const BoundedImage& image, size_t seed = 0);

class BoundedImageProvider final : public QQuickImageProvider {
 public:
  static constexpr char kProviderId[] = "bounded";

  BoundedImageProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace ravok::media
