#pragma once
// The two ends of a photo's flight between its tile and the viewer: each end is a `PhotoHero` with
// the tile's hero tag and the corner radius at that end (16 on the chat tile, 0 in the viewer).
// The viewer asks its own hero for the other end's box in its coordinates (`partnerBox`) when it
// opens and again when it closes, so that the picture flies back to where the tile is by then; a
// tile that has gone (its row left the list) gives no box and the viewer closes without a flight.
// While the picture is in the air the viewer draws the tile's end (`partnerItem`) into the flying
// box under its own picture and hides it in place.
//
// Main thread. Heroes register by tag while they exist; the latest other hero of a tag is the
// partner.

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

namespace ravok::chats {

class PhotoHero : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString heroTag READ heroTag WRITE setHeroTag NOTIFY heroTagChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

 public:
  explicit PhotoHero(QQuickItem* parent = nullptr);
  ~PhotoHero() override;

  QString heroTag() const { return tag_; }
  void setHeroTag(const QString& tag);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);

  // The other end's box mapped into `in`; empty when there is none in the same window.
  Q_INVOKABLE QRectF partnerBox(QQuickItem* in) const;
  // The other end's corner radius; 0 when there is none.
  Q_INVOKABLE qreal partnerRadius() const;
  // The other end itself; null when there is none.
  Q_INVOKABLE QQuickItem* partnerItem() const { return partner(); }

 signals:
  void heroTagChanged();
  void radiusChanged();

 private:
  PhotoHero* partner() const;

  QString tag_;
  qreal radius_ = 0;
};

}  // namespace ravok::chats
