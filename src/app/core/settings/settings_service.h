#pragma once
// The pattern every settings service follows: one preference held in memory, loaded once from
// the secure store, changed in memory first and then written through under one fixed key.
// A failed or unreadable read yields the default; a failed write is ignored and the changed value
// lives on until the next start. Every change marks the service loaded, so a late load never
// overwrites it.

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "core/storage/secure_store.h"

namespace ravok::settings {

class SettingsService : public QObject {
  Q_OBJECT
 public:
  bool isLoaded() const { return loaded_; }

 signals:
  // The value changed to a different one.
  void changed();

 protected:
  SettingsService(storage::SecureStore& store, QObject* parent) : QObject(parent), store_(store) {}

  // The stored text; nullopt when absent or when the read fails.
  QCoro::Task<std::optional<QString>> readStored(QString key);
  // Writes `text`, or deletes the key when there is none; a failure is ignored.
  QCoro::Task<void> storeText(QString key, std::optional<QString> text);

  // An already finished change, for calls that change nothing.
  static QCoro::Task<void> nothing();

  storage::SecureStore& store_;
  bool loaded_ = false;
};

// A setting of one value under one key, read from its stored text by parse().
template <typename T>
class StoredSetting : public SettingsService {
 public:
  const T& value() const { return value_; }

  QCoro::Task<void> load() {
    if (loaded_) co_return;
    const auto stored = co_await readStored(key_);
    if (loaded_) co_return;  // changed while the read was under way: the change stays
    loaded_ = true;
    assign(parse(stored));
  }

 protected:
  // The first value is built in place from what is given: g++ 12 at -O1 (the ThreadSanitizer
  // build) takes the move of an empty std::optional<QString> for a read of its unset payload.
  template <typename U>
  StoredSetting(storage::SecureStore& store, QString key, U&& initial, QObject* parent)
      : SettingsService(store, parent), key_(std::move(key)), value_(std::forward<U>(initial)) {}

  virtual T parse(const std::optional<QString>& stored) const = 0;

  bool unchanged(const T& next) const { return loaded_ && next == value_; }

  void assign(T next) {
    if (next == value_) return;
    value_ = std::move(next);
    emit changed();
  }

  // Marks loaded, sets the value, then writes `text` (or deletes the key without one).
  QCoro::Task<void> commit(T next, std::optional<QString> text) {
    loaded_ = true;
    assign(std::move(next));
    return storeText(key_, std::move(text));
  }

  QString key_;
  T value_;
};

}  // namespace ravok::settings
