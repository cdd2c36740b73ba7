/*
 * Filters events for the whole application and signals presses and keys before their receivers
 * handle them. It returns false throughout, so no event is consumed.
 */
#include "shared/design/widgets/hover_labels.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace ravok::design {

HoverLabels::HoverLabels(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool HoverLabels::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
      // The window sees it first, its items after: once per press.
      if (watched->isWindowType()) emit pressed();
      break;
    case QEvent::KeyPress:
      // Auto-repeats are skipped, so a held key signals once per window that receives it.
      if (watched->isWindowType() && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) emit pressed();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace ravok::design
