#pragma once
// The colour of a profile's strip, from the person's picture when it is already held in memory:
// the picture's colours are quantised, the most telling one (frequent, and colourful rather than
// grey) is taken as the primary, and the strip is that hue at the container tone of the theme
// (light: a pale tone; dark: a deep one). Nothing is loaded for it: without the picture in memory,
// under the stamp the face directory knows now, the strip keeps the theme's default colour.
//
// Pure functions and a small QObject on the main thread; the decode is a scaled one of a picture
// of at most the avatar's size.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <optional>

#include "shared/design/faces/face_services.h"

namespace ravok::people {

// The primary colour of a picture; none for a picture without pixels.
std::optional<QRgb> primaryColourOf(const QImage& picture);
// The primary at the container tone of a light or a dark theme.
QRgb containerTone(QRgb primary, bool dark);
// The primary of the picture that `services` hold in memory for the user's current stamp.
std::optional<QRgb> primaryFromMemory(const design::FaceServices* services, const QString& userId);

class ProfileStripModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a profile")
  Q_PROPERTY(bool tinted READ tinted NOTIFY changed)
  Q_PROPERTY(QColor light READ light NOTIFY changed)
  Q_PROPERTY(QColor dark READ dark NOTIFY changed)

 public:
  explicit ProfileStripModel(const design::FaceServices* services, QObject* parent = nullptr)
      : QObject(parent), services_(services) {}

  bool tinted() const { return primary_.has_value(); }
  QColor light() const;
  QColor dark() const;
  // Another person: the default colour first, then the tint when their picture is in memory.
  void setUserId(const QString& userId);

 signals:
  void changed();

 private:
  const design::FaceServices* services_;
  QString userId_;
  std::optional<QRgb> primary_;
};

}  // namespace ravok::people
