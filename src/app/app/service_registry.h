#pragma once
// The process-wide service registry: every long-lived service and the state holders screens ask
// for, registered under a name with a build function that looks up what it depends on. A lazy
// singleton is built by its first lookup and then shared; a factory builds anew on every lookup
// (one kind takes the lookup's argument); an eager registration is built while it is registered;
// an alias hands out another registration's object; a ready-made object is registered as is.
//
// Main thread only. A lookup of a name that is not registered throws `ServiceNotRegistered`; an
// error thrown by a build function passes to the caller of the lookup that caused it, and the
// singleton stays unbuilt. Nothing is ever unregistered or disposed before the registry goes.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>

namespace ravok::app {

class ServiceNotRegistered : public std::runtime_error {
 public:
  explicit ServiceNotRegistered(const QString& name)
      : std::runtime_error("no service registered as " + name.toStdString()) {}
};

// A lookup that asks for another type than the one registered under the name.
class ServiceTypeMismatch : public std::logic_error {
 public:
  explicit ServiceTypeMismatch(const QString& name)
      : std::logic_error("service " + name.toStdString() + " has another type") {}
};

enum class Lifetime { LazySingleton, Factory, FactoryWithParameter, Eager };

// A built object with the type it was built as, so that typed lookups are checked.
struct Built {
  std::shared_ptr<void> object;
  std::type_index type = typeid(void);
};

template <typename T>
Built built(std::shared_ptr<T> object) {
  return Built{std::static_pointer_cast<void>(std::move(object)), std::type_index(typeid(T))};
}

class ServiceRegistry {
 public:
  using Build = std::function<Built(ServiceRegistry&, const QVariant& parameter)>;

  ServiceRegistry() = default;
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;
  ~ServiceRegistry();

  void add(const QString& name, Lifetime lifetime, Build build);
  // `name` hands out the object of `target` (registered before or after it).
  void addAlias(const QString& name, const QString& target);
  void addReady(const QString& name, Built object);

  bool isRegistered(const QString& name) const { return entries_.contains(name); }
  // Whether a singleton (or the target of an alias) has been built.
  bool isBuilt(const QString& name) const;
  // Names in registration order, and the singletons built so far in the order they were built.
  const QStringList& names() const { return order_; }
  const QStringList& builtOrder() const { return builtOrder_; }
  std::optional<Lifetime> lifetimeOf(const QString& name) const;

  // The untyped object of `name`, built when needed.
  Built lookup(const QString& name, const QVariant& parameter = {});

  template <typename T>
  std::shared_ptr<T> get(const QString& name, const QVariant& parameter = {}) {
    Built found = lookup(name, parameter);
    if (found.type != std::type_index(typeid(T))) throw ServiceTypeMismatch(name);
    return std::static_pointer_cast<T>(found.object);
  }
  template <typename T>
  T& ref(const QString& name) {
    return *get<T>(name);
  }

 private:
  struct Entry {
    Lifetime lifetime = Lifetime::LazySingleton;
    Build build;
    QString aliasOf;
    std::optional<Built> instance;
    bool building = false;
  };
  const Entry& resolved(const QString& name) const;

  QHash<QString, Entry> entries_;
  QStringList order_;
  QStringList builtOrder_;
};

// The registry of this process (empty until start-up fills it).
ServiceRegistry& serviceRegistry();

}  // namespace ravok::app
