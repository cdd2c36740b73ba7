#pragma once
// What hover labels (tooltips) give way to: a press of a mouse button or a touch, or a key, in any
// window of the app. Each label takes itself down then, shown or still waiting to show, so that it
// is not left over the menu, popover or page the press opened; it shows again with the next hover
// of its item. The views reach it through QML's `HoverLabels` singleton, one per engine.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>

namespace ravok::design {

class HoverLabels : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit HoverLabels(QObject* parent = nullptr);

 signals:
  // A press or a key in a window of the app, before its items see it.
  void pressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ravok::design
