#pragma once
// The app's registrations as data: each row names a service, its lifetime and the registrations
// its build function looks up, in lookup order. `configureDependencies` registers every row in
// table order on a registry; a row's build looks its dependencies up first (so lazy singletons
// are built depth first) and then hands them to the row's maker, or, for a service whose room has
// not landed, to a named placeholder (registry_placeholders.h). A row marked as an alias hands out
// its one dependency's object. The last row, the router, is built while it is registered, and
// with it everything it reaches.
//
// Main thread; an error thrown by a maker passes to the lookup that caused it (during set-up, to
// start-up).

#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <span>

#include "app/service_registry.h"

namespace ravok::app {

struct RegistrationRow {
  const char* name;
  Lifetime lifetime;
  const char* dependencies;  // names separated by blanks, in lookup order
  bool alias = false;        // hands out its one dependency's object

  QString id() const { return QString::fromLatin1(name); }
  QStringList dependencyIds() const;
};

// The 159 registrations in registration order.
std::span<const RegistrationRow> registrationTable();

// The names of the registrations that building `root` reaches through the table, `root` included.
QStringList reachableFrom(const QString& root);

// Builds one service from its dependencies (in the row's order) and, for the factory with a
// parameter, the lookup's argument.
using Maker = std::function<Built(ServiceRegistry&, const QList<Built>& dependencies, const QVariant& parameter)>;
using Makers = QHash<QString, Maker>;

// Registers every row on `registry` in table order, with `makers` for the services that exist and
// placeholders for the rest. Returns `registry`.
ServiceRegistry& configureDependencies(ServiceRegistry& registry, const Makers& makers);

}  // namespace ravok::app
