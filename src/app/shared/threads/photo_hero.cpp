#include "shared/threads/photo_hero.h"

#include <QHash>
#include <QQuickWindow>

namespace ravok::chats {
namespace {

// Every hero with a tag, in the order they took it.
QMultiHash<QString, PhotoHero*>& heroes() {
  static QMultiHash<QString, PhotoHero*> table;
  return table;
}

}  // namespace

PhotoHero::PhotoHero(QQuickItem* parent) : QQuickItem(parent) {}

PhotoHero::~PhotoHero() {
  if (!tag_.isEmpty()) heroes().remove(tag_, this);
}

void PhotoHero::setHeroTag(const QString& tag) {
  if (tag == tag_) return;
  if (!tag_.isEmpty()) heroes().remove(tag_, this);
  tag_ = tag;
  if (!tag_.isEmpty()) heroes().insert(tag_, this);
  emit heroTagChanged();
}

void PhotoHero::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  emit radiusChanged();
}

PhotoHero* PhotoHero::partner() const {
  if (tag_.isEmpty()) return nullptr;
  // values() lists the latest insertion first; a shown one goes before one a list keeps aside.
  PhotoHero* hidden = nullptr;
  for (PhotoHero* hero : heroes().values(tag_)) {
    if (hero == this || !hero->window() || hero->window() != window()) continue;
    if (hero->isVisible()) return hero;
    if (!hidden) hidden = hero;
  }
  return hidden;
}

QRectF PhotoHero::partnerBox(QQuickItem* in) const {
  PhotoHero* other = partner();
  if (!other || !in || !other->isVisible() || other->width() <= 0 || other->height() <= 0) return {};
  return other->mapRectToItem(in, QRectF(0, 0, other->width(), other->height()));
}

qreal PhotoHero::partnerRadius() const {
  PhotoHero* other = partner();
  return other ? other->radius() : 0;
}

}  // namespace ravok::chats
