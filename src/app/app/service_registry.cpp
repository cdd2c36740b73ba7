/*
 * Keeps a table of named entries and builds their objects on demand. A lookup follows aliases,
 * runs a factory's build each time, and otherwise hands out the stored object, building it first
 * if needed. Builds call back into the registry for what they depend on, so lookups nest, and the
 * order in which they finish decides the order of teardown.
 */
#include "app/service_registry.h"

namespace ravok::app {

ServiceRegistry::~ServiceRegistry() {
  // Later services hold on to earlier ones: let them go last built, first gone.
  for (auto it = builtOrder_.crbegin(); it != builtOrder_.crend(); ++it) {
    auto found = entries_.find(*it);
    if (found != entries_.end()) found->instance.reset();
  }
}

void ServiceRegistry::add(const QString& name, Lifetime lifetime, Build build) {
  if (!entries_.contains(name)) order_.append(name);
  Entry& entry = entries_[name];
  // Registering a name again replaces its entry, and the object held there, but keeps its place in
  // the name order. An eager build runs at once, so what it looks up must already be registered.
  entry = Entry{lifetime, std::move(build), {}, std::nullopt, false};
  if (lifetime == Lifetime::Eager) lookup(name);
}

void ServiceRegistry::addAlias(const QString& name, const QString& target) {
  if (!entries_.contains(name)) order_.append(name);
  Entry& entry = entries_[name];
  entry = Entry{};
  entry.aliasOf = target;
}

void ServiceRegistry::addReady(const QString& name, Built object) {
  if (!entries_.contains(name)) order_.append(name);
  Entry& entry = entries_[name];
  entry = Entry{};
  entry.instance = std::move(object);
  builtOrder_.append(name);
}

const ServiceRegistry::Entry& ServiceRegistry::resolved(const QString& name) const {
  auto it = entries_.constFind(name);
  if (it == entries_.cend()) throw ServiceNotRegistered(name);
  if (!it->aliasOf.isEmpty()) return resolved(it->aliasOf);
  return *it;
}

bool ServiceRegistry::isBuilt(const QString& name) const {
  if (!entries_.contains(name)) return false;
  return resolved(name).instance.has_value();
}

std::optional<Lifetime> ServiceRegistry::lifetimeOf(const QString& name) const {
  auto it = entries_.constFind(name);
  if (it == entries_.cend()) return std::nullopt;
  return it->lifetime;
}

Built ServiceRegistry::lookup(const QString& name, const QVariant& parameter) {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw ServiceNotRegistered(name);
  if (!it->aliasOf.isEmpty()) return lookup(it->aliasOf, parameter);
  if (it->lifetime == Lifetime::Factory || it->lifetime == Lifetime::FactoryWithParameter) {
    Build build = it->build;  // a build may register more and move the table
    return build(*this, parameter);
  }
  if (it->instance) return *it->instance;
  // Reached when a build asks, directly or through others, for the name being built: A looks up B,
  // which looks up A.
  if (it->building) throw std::logic_error("service " + name.toStdString() + " depends on itself");
  it->building = true;
  Build build = it->build;
  Built made;
  try {
    made = build(*this, parameter);
  } catch (...) {
    // Found again by name, since the build may have moved the table; clearing the flag lets a
    // later lookup try again.
    entries_[name].building = false;
    throw;
  }
  Entry& entry = entries_[name];
  entry.building = false;
  entry.instance = made;
  // Added once the build has returned, so singletons built on the way stand before it: if B's
  // build is the first to look up A, the order is A, B and the destructor drops B first.
  builtOrder_.append(name);
  return made;
}

ServiceRegistry& serviceRegistry() {
  // Kept past the end of main: its services hold Qt objects that must not outlive the application
  // object, and the process ends right after quitting anyway.
  static auto* registry = new ServiceRegistry;
  return *registry;
}

}  // namespace ravok::app
