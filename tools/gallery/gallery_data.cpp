/*
 * Fills an in-memory face directory and avatar cache with fixed samples, drawing the pictures on
 * the spot instead of loading them. A picture is tied to a face by kind, id and stamp, so both
 * stores are given the same three values.
 */
#include "gallery_data.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace ravok::gallery {

namespace {

// A soft two-colour picture, so that a face with a picture reads as a photo and not a swatch.
QByteArray portrait(QRgb top, QRgb bottom) {
  // The pixels start uninitialised; the gradient fill below covers all of them.
  QImage image(96, 96, QImage::Format_ARGB32);
  QPainter painter(&image);
  QLinearGradient ground(0, 0, 0, 96);
  ground.setColorAt(0, QColor::fromRgba(top));
  ground.setColorAt(1, QColor::fromRgba(bottom));
  painter.fillRect(image.rect(), ground);
  painter.setBrush(QColor(255, 255, 255, 150));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRectF(30, 18, 36, 36));
  // Reaches down to y 118 on a 96-pixel image, so the edge cuts it off like shoulders in a
  // portrait.
  painter.drawEllipse(QRectF(16, 58, 64, 60));
  // Painting has to be finished before the image is saved.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

GalleryFaces makeGalleryFaces() {
  GalleryFaces faces{std::make_unique<test::FakeFaceDirectory>(),
                     std::make_unique<test::FakeAvatarCache>(Clock::system())};
  auto& d = *faces.directory;
  auto& c = *faces.cache;
  // Ada, İsmail and the party bot get a name but no stamp or picture.
  d.setName("ada", "Ada Lovelace");
  d.setName("grace", "Grace Hopper");
  d.setName("ismail", QString::fromUtf8("İsmail Çelik"));
  d.setName("sule", QString::fromUtf8("Şule Yıldız"));
  d.setName("party", QString::fromUtf8("🎉 Party Bot"));
  d.setName("gone", "Old Name");
  d.setDeleted("gone", true);
  d.setStamp(design::FaceKind::user, "grace", "g1");
  c.put(design::FaceKind::user, "grace", "g1", portrait(0xFF8EA6F2, 0xFF3D4761));
  d.setStamp(design::FaceKind::user, "sule", "s1");
  c.put(design::FaceKind::user, "sule", "s1", portrait(0xFFF4BE4E, 0xFFA84550));
  // This account is marked deleted yet still has a stamp and a cached picture.
  d.setStamp(design::FaceKind::user, "gone", "x1");
  c.put(design::FaceKind::user, "gone", "x1", portrait(0xFF4FDDB4, 0xFF0E7059));
  d.setStamp(design::FaceKind::server, "garden", "sv1");
  c.put(design::FaceKind::server, "garden", "sv1", portrait(0xFF4FDDB4, 0xFF796CBF));
  return faces;
}

}  // namespace ravok::gallery
