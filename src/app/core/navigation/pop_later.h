#pragma once
// Pops the router's top page after the current turn, unless `context` went first: the page that
// asks may be the one that goes, and a page gone meanwhile pops nothing of another's.
//
// Main thread.

#include <QObject>
#include <QPointer>

#include "core/navigation/router.h"

namespace ravok::navigation {

inline void popLater(QObject* context, QPointer<Router> router) {
  QMetaObject::invokeMethod(
      context,
      [router] {
        if (router && router->canPop()) router->pop();
      },
      Qt::QueuedConnection);
}

}  // namespace ravok::navigation
