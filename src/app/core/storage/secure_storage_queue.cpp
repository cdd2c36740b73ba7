/*
 * Orders the calls of a wrapped store through one shared gate. The public methods are plain
 * functions, not coroutines, so the place in the line is taken during the call itself. The free
 * coroutines then wait for that place and run the wrapped call; they get the store by value and no
 * pointer to the queue.
 */
#include "core/storage/secure_storage_queue.h"

namespace ravok::storage {

namespace {

QCoro::Task<std::optional<QString>> readInTurn(std::shared_ptr<SecureStore> inner, SerialGate::Awaiter wait,
                                               QString key) {
  // Kept as a named local so that the turn lasts until the inner call has returned or thrown.
  const SerialGate::Turn turn = co_await std::move(wait);
  co_return co_await inner->read(std::move(key));
}

QCoro::Task<void> writeInTurn(std::shared_ptr<SecureStore> inner, SerialGate::Awaiter wait, QString key,
                              QString value) {
  const SerialGate::Turn turn = co_await std::move(wait);
  co_await inner->write(std::move(key), std::move(value));
}

QCoro::Task<void> removeInTurn(std::shared_ptr<SecureStore> inner, SerialGate::Awaiter wait, QString key) {
  const SerialGate::Turn turn = co_await std::move(wait);
  co_await inner->remove(std::move(key));
}

}  // namespace

SecureStorageQueue::SecureStorageQueue(std::shared_ptr<SecureStore> inner) : inner_(std::move(inner)) {}

SecureStorageQueue::~SecureStorageQueue() = default;

QCoro::Task<std::optional<QString>> SecureStorageQueue::read(QString key) {
  return readInTurn(inner_, turns_.wait(), std::move(key));
}

QCoro::Task<void> SecureStorageQueue::write(QString key, QString value) {
  return writeInTurn(inner_, turns_.wait(), std::move(key), std::move(value));
}

QCoro::Task<void> SecureStorageQueue::remove(QString key) {
  return removeInTurn(inner_, turns_.wait(), std::move(key));
}

QCoro::Task<void> SecureStorageQueue::idle() { return turns_.idle(); }

}  // namespace ravok::storage
