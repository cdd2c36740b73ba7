#include "core/storage/secure_storage_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <vector>

namespace ravok::storage {

// The completion of one queued call. Waiters resume from the event loop, not inside open(): a
// long queue of calls that finish at once would otherwise resume each other ever deeper on the
// stack.
struct SecureStorageQueue::Turn {
  bool done = false;
  std::vector<std::coroutine_handle<>> waiters;

  void open() {
    if (done) return;
    done = true;
    for (auto h : std::exchange(waiters, {})) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
  }
};

namespace {

using Turn = SecureStorageQueue::Turn;

struct TurnAwaiter {
  std::shared_ptr<Turn> turn;
  bool await_ready() const noexcept { return turn->done; }
  void await_suspend(std::coroutine_handle<> h) { turn->waiters.push_back(h); }
  void await_resume() const noexcept {}
};

// Ends the turn however the call ends: with a value, an error, or a frame that is destroyed.
struct TurnCloser {
  std::shared_ptr<Turn> turn;
  ~TurnCloser() { turn->open(); }
};

QCoro::Task<std::optional<QString>> readInTurn(std::shared_ptr<SecureStore> inner, std::shared_ptr<Turn> previous,
                                               std::shared_ptr<Turn> mine, QString key) {
  TurnCloser closer{std::move(mine)};
  TurnAwaiter wait{std::move(previous)};
  co_await std::move(wait);
  co_return co_await inner->read(std::move(key));
}

QCoro::Task<void> writeInTurn(std::shared_ptr<SecureStore> inner, std::shared_ptr<Turn> previous,
                              std::shared_ptr<Turn> mine, QString key, QString value) {
  TurnCloser closer{std::move(mine)};
  TurnAwaiter wait{std::move(previous)};
  co_await std::move(wait);
  co_await inner->write(std::move(key), std::move(value));
}

QCoro::Task<void> removeInTurn(std::shared_ptr<SecureStore> inner, std::shared_ptr<Turn> previous,
                               std::shared_ptr<Turn> mine, QString key) {
  TurnCloser closer{std::move(mine)};
  TurnAwaiter wait{std::move(previous)};
  co_await std::move(wait);
  co_await inner->remove(std::move(key));
}

QCoro::Task<void> waitForTurn(std::shared_ptr<Turn> turn) {
  TurnAwaiter wait{std::move(turn)};
  co_await std::move(wait);
}

}  // namespace

SecureStorageQueue::SecureStorageQueue(std::shared_ptr<SecureStore> inner)
    : inner_(std::move(inner)), tail_(std::make_shared<Turn>()) {
  tail_->done = true;
}

SecureStorageQueue::~SecureStorageQueue() = default;

std::pair<std::shared_ptr<Turn>, std::shared_ptr<Turn>> SecureStorageQueue::takeTurn() {
  auto mine = std::make_shared<Turn>();
  auto previous = std::exchange(tail_, mine);
  return {std::move(previous), std::move(mine)};
}

QCoro::Task<std::optional<QString>> SecureStorageQueue::read(QString key) {
  auto [previous, mine] = takeTurn();
  return readInTurn(inner_, std::move(previous), std::move(mine), std::move(key));
}

QCoro::Task<void> SecureStorageQueue::write(QString key, QString value) {
  auto [previous, mine] = takeTurn();
  return writeInTurn(inner_, std::move(previous), std::move(mine), std::move(key), std::move(value));
}

QCoro::Task<void> SecureStorageQueue::remove(QString key) {
  auto [previous, mine] = takeTurn();
  return removeInTurn(inner_, std::move(previous), std::move(mine), std::move(key));
}

QCoro::Task<void> SecureStorageQueue::idle() { return waitForTurn(tail_); }

}  // namespace ravok::storage
