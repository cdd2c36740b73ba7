#pragma once
// What a command menu button inside a pane raises: the nearest enclosing home shell (an item
// holding a `commandMenuHost`) opens the command menu, as the shell's own shortcut does. Where no
// shell encloses the button, nothing happens.
//
// Main thread (QML), stateless.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QQuickItem>

namespace ravok::home {

class CommandMenuIntent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // True when a shell took it.
  Q_INVOKABLE bool raise(QQuickItem* from) const;
};

}  // namespace ravok::home
