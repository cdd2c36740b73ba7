#pragma once
// An in-memory secure store for tests: entries in a map, every call recorded (keys only, never
// values), failures on chosen calls, and a hold that keeps calls pending until the test releases
// them.

#include <QString>
#include <QStringList>
#include <coroutine>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/storage/secure_store.h"

namespace ravok::test {

class FakeSecureStore final : public storage::SecureStore {
 public:
  enum class Op { Read, Write, Remove };

  QCoro::Task<std::optional<QString>> read(QString key) override {
    co_await enter(Op::Read, key);
    const auto it = entries_.find(key);
    if (it == entries_.end()) co_return std::nullopt;
    // A copy: QCoro moves from an lvalue of another type than the task's.
    co_return std::optional<QString>(it->second);
  }

  QCoro::Task<void> write(QString key, QString value) override {
    co_await enter(Op::Write, key);
    entries_[key] = value;
  }

  QCoro::Task<void> remove(QString key) override {
    co_await enter(Op::Remove, key);
    entries_.erase(key);
  }

  // Direct access, without a recorded call.
  const std::map<QString, QString>& entries() const { return entries_; }
  std::optional<QString> value(const QString& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  bool contains(const QString& key) const { return entries_.contains(key); }
  void set(const QString& key, const QString& value) { entries_[key] = value; }
  void erase(const QString& key) { entries_.erase(key); }

  // Calls as "read:key", "write:key", "delete:key", in the order they ran.
  const QStringList& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  // Recorded writes and deletes only.
  QStringList changes() const {
    QStringList out;
    for (const auto& c : calls_) {
      if (!c.startsWith(QStringLiteral("read:"))) out << c;
    }
    return out;
  }

  // Calls for which `predicate` holds fail with a SecureStoreError (after being recorded).
  void failWhen(std::function<bool(Op, const QString& key)> predicate) { fail_ = std::move(predicate); }
  void failAll() {
    failWhen([](Op, const QString&) { return true; });
  }
  void failNothing() { fail_ = nullptr; }

  // While held, calls stay pending (in order) until release().
  void hold() { held_ = true; }
  void release() {
    held_ = false;
    for (auto h : std::exchange(waiting_, {})) h.resume();
  }
  int pendingCalls() const { return static_cast<int>(waiting_.size()); }

 private:
  struct HoldAwaiter {
    FakeSecureStore* store;
    bool await_ready() const noexcept { return !store->held_; }
    void await_suspend(std::coroutine_handle<> h) { store->waiting_.push_back(h); }
    void await_resume() const noexcept {}
  };

  QCoro::Task<void> enter(Op op, QString key) {
    HoldAwaiter hold{this};
    co_await std::move(hold);
    static const char* const names[] = {"read:", "write:", "delete:"};
    calls_ << QString::fromLatin1(names[static_cast<int>(op)]) + key;
    if (fail_ && fail_(op, key)) throw storage::SecureStoreError("fake store failure");
  }

  std::map<QString, QString> entries_;
  QStringList calls_;
  std::function<bool(Op, const QString&)> fail_;
  bool held_ = false;
  std::vector<std::coroutine_handle<>> waiting_;
};

}  // namespace ravok::test
