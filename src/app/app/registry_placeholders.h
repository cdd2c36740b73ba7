#pragma once
// Stand-ins for the registrations whose rooms have not landed: a named object that keeps what it
// was built from, so the registry's graph (who is built with whom, and when) is the real one. A
// room that lands replaces its row's placeholder with a maker of the real service.
//
// Main thread; a placeholder does nothing and cannot fail.

#include <QList>
#include <QString>

#include "app/service_registry.h"

namespace ravok::app {

struct PendingService {
  QString name;
  QList<Built> dependencies;
  QVariant parameter;  // the lookup's argument, for the factory that takes one
};

inline Built pendingService(const QString& name, const QList<Built>& dependencies, const QVariant& parameter) {
  return built(std::make_shared<PendingService>(PendingService{name, dependencies, parameter}));
}

}  // namespace ravok::app
