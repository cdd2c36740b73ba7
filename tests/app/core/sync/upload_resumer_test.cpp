// The upload resumer over a fake of the upload manager and a retry the test releases one message
// at a time, and a socket the test drives: the sweep comes first, uploads are retried one after
// another oldest first, a pass runs alone (reconnections during it start none), an error ends the
// pass, and a failed sweep leaves the uploads to the next connection.

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/completer.h"
#include "core/sync/upload_resumer.h"
#include "support/fake_clock.h"
#include "support/fake_socket.h"
#include "support/task_helpers.h"

namespace ravok::sync {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

class FakeUploads final : public UnfinishedUploads {
 public:
  QCoro::Task<void> sweep() override {
    log << "sweep";
    if (sweepFails) throw std::runtime_error("sweep failed");
    co_return;
  }
  QCoro::Task<QStringList> pendingMessageIds() override {
    log << "pending";
    co_return QStringList(pending);
  }
  QStringList pending;
  bool sweepFails = false;
  QStringList log;
};

class UploadResumerTest : public ::testing::Test {
 protected:
  // Each retry is logged and waits until the test releases it.
  QCoro::Task<void> retry(QString messageId) {
    uploads.log << "retry " + messageId;
    Completer<void> done;
    releases << done;
    co_await done.wait();
  }
  // Lets the oldest waiting retry end, with `error` when given.
  void release(std::exception_ptr error = nullptr) {
    ASSERT_FALSE(releases.isEmpty());
    Completer<void> next = releases.takeFirst();
    if (error) {
      next.fail(error);
    } else {
      next.complete();
    }
  }

  ravok::test::FakeClock clock;
  ravok::test::FakeSocket socket{clock};
  FakeUploads uploads;
  QList<Completer<void>> releases;
  AttachmentUploadResumer resumer{socket.ws, uploads, [this](QString id) { return retry(std::move(id)); }};
};

TEST_F(UploadResumerTest, SweepsThenRetriesOneAfterAnotherAndRunsOnePassAtATime) {
  uploads.pending = {"m1", "m2", "m3"};
  resumer.start();
  ASSERT_TRUE(waitUntil([this] { return releases.size() == 1; }));
  EXPECT_EQ(uploads.log, (QStringList{"sweep", "pending", "retry m1"}));
  // The socket connects, drops and connects again during the pass: no second pass.
  socket.connect();
  socket.disconnect();
  socket.connect();
  await(resumer.resume());
  release();
  ASSERT_TRUE(waitUntil([this] { return releases.size() == 1; }));
  release();
  ASSERT_TRUE(waitUntil([this] { return releases.size() == 1; }));
  release();
  ASSERT_TRUE(waitUntil([this] { return !resumer.isResuming(); }));
  EXPECT_EQ(uploads.log, (QStringList{"sweep", "pending", "retry m1", "retry m2", "retry m3"}));

  // The next connection makes the next pass.
  uploads.pending = {"m3"};
  socket.disconnect();
  socket.connect();
  ASSERT_TRUE(waitUntil([this] { return releases.size() == 1; }));
  release();
  ASSERT_TRUE(waitUntil([this] { return !resumer.isResuming(); }));
  EXPECT_EQ(uploads.log.mid(5), (QStringList{"pending", "retry m3"}));
}

TEST_F(UploadResumerTest, AnErrorEndsThePassAndReachesTheCaller) {
  uploads.pending = {"m1", "m2"};
  auto pass = resumer.resume();
  ASSERT_TRUE(waitUntil([this] { return releases.size() == 1; }));
  release(std::make_exception_ptr(std::runtime_error("gone")));
  EXPECT_THROW(await(std::move(pass)), std::runtime_error);
  EXPECT_FALSE(resumer.isResuming());
  EXPECT_EQ(uploads.log, (QStringList{"pending", "retry m1"}));
  // The flag is clear: the next pass starts over.
  auto next = resumer.resume();
  ASSERT_TRUE(waitUntil([this] { return releases.size() == 1; }));
  release();
  ASSERT_TRUE(waitUntil([this] { return releases.size() == 1; }));
  release();
  await(std::move(next));
  EXPECT_EQ(uploads.log.mid(2), (QStringList{"pending", "retry m1", "retry m2"}));
}

TEST_F(UploadResumerTest, AFailedSweepLeavesTheUploadsToTheNextConnection) {
  uploads.pending = {"m1"};
  uploads.sweepFails = true;
  resumer.start();
  resumer.start();  // follows the socket once all the same
  EXPECT_FALSE(waitUntil([this] { return !releases.isEmpty(); }, 50));
  EXPECT_EQ(uploads.log, (QStringList{"sweep", "sweep"}));
  socket.connect();
  ASSERT_TRUE(waitUntil([this] { return releases.size() == 1; }));
  release();
  ASSERT_TRUE(waitUntil([this] { return !resumer.isResuming(); }));
  EXPECT_EQ(uploads.log.mid(2), (QStringList{"pending", "retry m1"}));
  EXPECT_TRUE(releases.isEmpty());

  // After dispose the socket starts nothing; a pass that runs goes on to its end.
  auto pass = resumer.resume();
  ASSERT_TRUE(waitUntil([this] { return releases.size() == 1; }));
  await(resumer.dispose());
  socket.disconnect();
  socket.connect();
  release();
  await(std::move(pass));
  EXPECT_FALSE(waitUntil([this] { return !releases.isEmpty(); }, 50));
  EXPECT_EQ(uploads.log.mid(4), (QStringList{"pending", "retry m1"}));
}

}  // namespace
}  // namespace ravok::sync
