/*
 * Checks that a queue put around a secure store passes calls on one after another in the order
 * they were made, and that idle() ends once the calls made before it have ended. The tests hold
 * the fake store so that calls pile up, release it, and then read the order from the fake's call
 * log. The last two tests go through the installed SecureStorePlatform instance instead of a queue
 * of their own.
 */
#include "core/storage/secure_storage_queue.h"

#include <gtest/gtest.h>

#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

// Readable QString values in failure messages.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ravok::storage {
namespace {

using test::FakeSecureStore;

// Wraps a task so the test can see when it ended and how.
struct Tracked {
  // Set after success and after a SecureStoreError alike, so a test can wait on it without knowing
  // the outcome.
  bool done = false;
  QString error;
  std::optional<QString> value;
};

// Takes the task and name by value, so they live in the coroutine frame, but out and order by
// reference: both must outlive the returned task. An exception other than SecureStoreError is not
// caught here and leaves done false.
QCoro::Task<void> track(QCoro::Task<void> task, Tracked& out, QStringList& order, QString name) {
  try {
    co_await std::move(task);
  } catch (const SecureStoreError& e) {
    out.error = QString::fromUtf8(e.what());
  }
  out.done = true;
  order << name;
}

QCoro::Task<void> trackRead(QCoro::Task<std::optional<QString>> task, Tracked& out, QStringList& order, QString name) {
  try {
    out.value = co_await std::move(task);
  } catch (const SecureStoreError& e) {
    out.error = QString::fromUtf8(e.what());
  }
  out.done = true;
  order << name;
}

TEST(SecureStorageQueue, ReadAfterWriteSeesTheWrite) {
  auto inner = std::make_shared<FakeSecureStore>();
  SecureStorageQueue queue(inner);
  inner->hold();
  auto write = queue.write(QStringLiteral("a"), QStringLiteral("1"));
  auto read = queue.read(QStringLiteral("a"));
  EXPECT_EQ(inner->pendingCalls(), 1);  // the read has not reached the store yet
  inner->release();
  test::await(std::move(write));
  EXPECT_EQ(test::await(std::move(read)), QStringLiteral("1"));
  EXPECT_EQ(inner->calls(), (QStringList{"write:a", "read:a"}));
}

TEST(SecureStorageQueue, FailingCallInTheMiddleReachesOnlyItsCaller) {
  auto inner = std::make_shared<FakeSecureStore>();
  // Seeds the value without a logged call: the log checked at the end has no write for c.
  inner->set(QStringLiteral("c"), QStringLiteral("3"));
  // Matches on the key alone, whatever the operation, so the calls for a and c still succeed.
  inner->failWhen([](FakeSecureStore::Op, const QString& key) { return key == QStringLiteral("b"); });
  SecureStorageQueue queue(inner);
  inner->hold();
  QStringList order;
  Tracked first, second, third;
  auto t1 = track(queue.write(QStringLiteral("a"), QStringLiteral("1")), first, order, QStringLiteral("first"));
  auto t2 = track(queue.remove(QStringLiteral("b")), second, order, QStringLiteral("second"));
  auto t3 = trackRead(queue.read(QStringLiteral("c")), third, order, QStringLiteral("third"));
  inner->release();
  // The third call is the last in line, so its end means the two before it have ended as well.
  ASSERT_TRUE(test::waitUntil([&] { return third.done; }));
  EXPECT_EQ(order, (QStringList{"first", "second", "third"}));
  EXPECT_TRUE(first.error.isEmpty());
  EXPECT_FALSE(second.error.isEmpty());
  EXPECT_TRUE(third.error.isEmpty());
  EXPECT_EQ(third.value, QStringLiteral("3"));
  EXPECT_EQ(inner->calls(), (QStringList{"write:a", "delete:b", "read:c"}));
}

TEST(SecureStorageQueue, IdleWaitsOnlyForCallsMadeBeforeIt) {
  auto inner = std::make_shared<FakeSecureStore>();
  SecureStorageQueue queue(inner);

  auto idleAtStart = queue.idle();
  EXPECT_TRUE(idleAtStart.isReady());

  inner->hold();
  auto slowWrite = queue.write(QStringLiteral("a"), QStringLiteral("1"));
  auto idle = queue.idle();
  auto laterWrite = queue.write(QStringLiteral("b"), QStringLiteral("2"));
  // Gives an idle task that ends too early the chance to do so before the check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(idle.isReady());

  // No events are processed between release and the new hold, so the write of b meets a held
  // store. Otherwise it could finish too, and the test could not tell which writes idle waited
  // for.
  inner->release();
  inner->hold();  // the later write stays pending in the store
  ASSERT_TRUE(test::waitUntil([&] { return idle.isReady(); }));
  EXPECT_TRUE(slowWrite.isReady());
  EXPECT_FALSE(laterWrite.isReady());
  EXPECT_EQ(inner->pendingCalls(), 1);
  inner->release();
  test::await(std::move(laterWrite));
  EXPECT_EQ(inner->value(QStringLiteral("b")), QStringLiteral("2"));
}

TEST(SecureStorageQueue, LongQueueOfInstantCallsRunsInOrder) {
  auto inner = std::make_shared<FakeSecureStore>();
  SecureStorageQueue queue(inner);
  inner->hold();
  std::vector<QCoro::Task<void>> writes;
  // The values run from 0 to 1999, so reading 1999 shows that the read came after the last write.
  for (int i = 0; i < 2000; ++i) writes.push_back(queue.write(QStringLiteral("k"), QString::number(i)));
  auto read = queue.read(QStringLiteral("k"));
  inner->release();
  EXPECT_EQ(test::await(std::move(read)), QStringLiteral("1999"));
}

class InstalledQueue : public ::testing::Test {
 protected:
  // The instance is shared by the whole process. Resetting it here also covers a test that a
  // failed ASSERT has left early.
  void TearDown() override { SecureStorePlatform::setInstance(nullptr); }
};

TEST_F(InstalledQueue, IdleWithoutTheQueueCompletesAtOnce) {
  auto inner = std::make_shared<FakeSecureStore>();
  SecureStorePlatform::setInstance(inner);
  inner->hold();
  auto pending = appSecureStore().write(QStringLiteral("a"), QStringLiteral("1"));
  // The write is still held in the store, yet idle is ready, because without a queue nothing keeps
  // track of pending calls.
  auto idle = secureStorageIdle();
  EXPECT_TRUE(idle.isReady());
  inner->release();
  test::await(std::move(pending));
}

TEST_F(InstalledQueue, InstallPutsTheQueueInFrontOfTheFrontEnd) {
  auto inner = std::make_shared<FakeSecureStore>();
  SecureStorePlatform::setInstance(inner);
  installSecureStorageQueue();
  // The cast gives null when something other than the queue is installed, and the ASSERT then
  // stops the test before the pointer is used.
  auto* queue = dynamic_cast<SecureStorageQueue*>(SecureStorePlatform::instance().get());
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->inner(), inner);

  inner->hold();
  auto write = appSecureStore().write(QStringLiteral("a"), QStringLiteral("1"));
  auto idle = secureStorageIdle();
  EXPECT_FALSE(idle.isReady());
  inner->release();
  // Idle is awaited before the write task, so the value found next shows that idle itself waited
  // for the store.
  test::await(std::move(idle));
  EXPECT_EQ(inner->value(QStringLiteral("a")), QStringLiteral("1"));
  test::await(std::move(write));
}

}  // namespace
}  // namespace ravok::storage
