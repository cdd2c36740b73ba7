#pragma once
// Stand-ins for the crypto tests: a secure store that answers from the event loop and a
// scriptable key API.

#include <gtest/gtest.h>

#include <functional>

#include <qcoro/qcorotimer.h>
#include <stdexcept>

#include "core/keys/prekey_top_up.h"
#include "core/storage/secure_store.h"

namespace ravok::crypto::test {

// A secure store whose every call first yields to the event loop, so that operations overlap.
class SlowSecureStore : public storage::SecureStore {
 public:
  explicit SlowSecureStore(storage::SecureStore& inner) : inner_(inner) {}
  QCoro::Task<std::optional<QString>> read(QString key) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return co_await inner_.read(key);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await inner_.write(key, value);
  }
  QCoro::Task<void> remove(QString key) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await inner_.remove(key);
  }

 private:
  storage::SecureStore& inner_;
};

class ServiceError : public std::runtime_error {
 public:
  explicit ServiceError(QString code) : std::runtime_error(code.toStdString()), code(std::move(code)) {}
  QString code;
};

class FakePrekeyApi : public PrekeyApi {
 public:
  struct Upload {
    QList<Prekey> pq, classic;
    std::optional<WeeklyPair> weekly;
  };

  QCoro::Task<PrekeyCounts> prekeyCounts() override {
    ++countCalls;
    if (slow) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (countsError) throw ServiceError(*countsError);
    co_return counts;
  }
  QCoro::Task<PrekeyCounts> uploadBundle(QList<Prekey> pq, QList<Prekey> classic,
                                         std::optional<WeeklyPair> weekly) override {
    uploads.append(Upload{pq, classic, weekly});
    if (!uploadErrors.isEmpty()) throw ServiceError(uploadErrors.takeFirst());
    co_return PrekeyCounts{int(classic.size()), int(pq.size())};
  }
  std::optional<QString> errorCode(const std::exception_ptr& error) const override {
    try {
      std::rethrow_exception(error);
    } catch (const ServiceError& e) {
      return e.code;
    } catch (...) {
      return std::nullopt;
    }
  }

  PrekeyCounts counts{100, 100};
  std::optional<QString> countsError;
  QStringList uploadErrors;
  QList<Upload> uploads;
  int countCalls = 0;
  bool slow = false;  // answer from the event loop, so that calls overlap
};

}  // namespace ravok::crypto::test
