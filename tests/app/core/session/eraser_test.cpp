#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "core/storage/device_queries.h"
#include "core/storage/store_keys.h"
#include "session_fixture.h"
#include "support/log_capture.h"

namespace ravok::session {
namespace {

using ravok::test::await;
using storage::session_keys::erasePending;

class Eraser : public ::testing::Test {
 protected:
  // An account's leftovers: a flag row, identity keys, an owner marker, drafts and held links.
  void fill() {
    auto body = [](storage::Connection& db) { storage::setBootstrapPredatesPending(db, true); };
    await(s.database.transaction(std::move(body)));
    await(s.keys.makeIdentity());
    await(s.tokens.saveOwnerMarker(QStringLiteral("a@example.com"), QStringLiteral("u1")));
    s.drafts.open(QStringLiteral("c1")).keep(storage::Draft{QStringLiteral("hi"), {}, {}});
    await(s.tokens.setPendingInviteToken(QStringLiteral("ABC-DEFG")));
    await(s.tokens.setPendingAddLink(QStringLiteral("helper")));
  }
  bool flagLeft() {
    auto read = [](storage::Connection& db) { return storage::bootstrapPredatesPending(db); };
    return await(s.database.run(std::move(read)));
  }
  bool identityLeft() { return s.secrets.contains(storage::secret_keys::identitySigningKey); }

  test::SessionStores s;
};

TEST_F(Eraser, ConcurrentErasuresShareOneWipeAndThenDropTheHeldLinks) {
  fill();
  s.shown.hold.emplace();
  auto first = s.eraser.erase();
  auto second = s.eraser.erase();
  EXPECT_TRUE(s.eraser.erasing());
  s.shown.hold->complete();
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(s.shown.cleared, 1);
  EXPECT_FALSE(flagLeft());
  EXPECT_FALSE(identityLeft());
  EXPECT_FALSE(await(s.tokens.getOwnerMarker()));
  EXPECT_FALSE(s.drafts.open(QStringLiteral("c1")).draft());
  EXPECT_FALSE(await(s.tokens.getPendingInviteToken()));
  EXPECT_FALSE(await(s.tokens.getPendingAddLink()));
  EXPECT_FALSE(s.secrets.contains(erasePending));
  // The next call starts afresh.
  await(s.eraser.erase());
  EXPECT_EQ(s.shown.cleared, 2);
}

// A failing step no longer leaves the later ones undone: every step runs, the failure is reported
// and marked, and the next run finishes it.
TEST_F(Eraser, AFailingStepStillRunsTheOthersAndLeavesAMarkThatTheNextRunClears) {
  fill();
  ravok::test::LogCapture log;
  s.shown.fail = true;
  s.secrets.failWhen([](ravok::test::FakeSecureStore::Op op, const QString& key) {
    return op == ravok::test::FakeSecureStore::Op::Remove && key == storage::secret_keys::identitySigningKey;
  });
  EraseOptions keepLinks;
  keepLinks.keepHeldLinks = true;
  try {
    await(s.eraser.erase(keepLinks));
    ADD_FAILURE() << "the erasure reported success";
  } catch (const ErasureIncomplete& e) {
    EXPECT_EQ(e.failedSteps(), QStringList({"shown notifications", "device keys"}));
  }
  EXPECT_FALSE(flagLeft());
  EXPECT_FALSE(await(s.tokens.getOwnerMarker()));
  EXPECT_FALSE(s.drafts.open(QStringLiteral("c1")).draft());
  EXPECT_TRUE(s.secrets.contains(erasePending));
  EXPECT_TRUE(log.lines.join('\n').contains("erasing the device keys failed"));

  s.shown.fail = false;
  s.secrets.failNothing();
  const std::optional<FinishedErasure> finished = await(s.eraser.finishPending());
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->refusal, std::nullopt);  // no refused refresh began it
  EXPECT_FALSE(identityLeft());
  EXPECT_FALSE(s.secrets.contains(erasePending));
  EXPECT_TRUE(await(s.tokens.getPendingAddLink()));  // a finishing run keeps the held links
  EXPECT_FALSE(await(s.eraser.finishPending()));
}

// The mark of an erasure that a revocation began carries the code to whoever finishes it, also
// through a finishing run that is itself cut short; a mark as older runs wrote it carries none.
TEST_F(Eraser, TheMarkCarriesTheRefusalThatBeganTheErasure) {
  fill();
  s.shown.fail = true;
  EXPECT_THROW(await(s.eraser.applyRefreshDenial(QStringLiteral("DEVICE_REVOKED"))), ErasureIncomplete);
  EXPECT_THROW(await(s.eraser.finishPending()), ErasureIncomplete);
  s.shown.fail = false;
  std::optional<FinishedErasure> finished = await(s.eraser.finishPending());
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->refusal, QStringLiteral("DEVICE_REVOKED"));

  for (const QString& older : {QStringLiteral("1"), QString()}) {
    await(s.secrets.write(erasePending, older));
    finished = await(s.eraser.finishPending());
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->refusal, std::nullopt) << older.toStdString();
  }
}

TEST_F(Eraser, ARefusedRefreshErasesOnlyForARevokedDevice) {
  fill();
  await(s.eraser.applyRefreshDenial(QStringLiteral("SESSION_EXPIRED")));
  await(s.eraser.applyRefreshDenial(std::nullopt));
  EXPECT_EQ(s.shown.cleared, 2);
  EXPECT_TRUE(flagLeft());
  EXPECT_TRUE(identityLeft());
  EXPECT_TRUE(await(s.tokens.getOwnerMarker()));

  await(s.eraser.applyRefreshDenial(QStringLiteral("DEVICE_REVOKED")));
  EXPECT_FALSE(flagLeft());
  EXPECT_FALSE(identityLeft());
  EXPECT_FALSE(await(s.tokens.getPendingInviteToken()));
}

// Erasing once left decrypted attachments, opened copies, staging files and cached pictures
// readable, and kept the account's mirrored choices for the next account: every erasure empties
// the folders it is given and drops those keys; a folder it cannot empty fails the erasure.
TEST_F(Eraser, FilesAndMirroredChoicesOfTheAccountGoToo) {
  fill();
  const QString media = s.dir.path() + "/media";
  const QString avatars = s.dir.path() + "/avatars";
  QDir().mkpath(media + "/dm/0123456789abcdef0123456789abcdef");
  QDir().mkpath(avatars + "/user");
  QFile photo(media + "/dm/0123456789abcdef0123456789abcdef/photo");
  ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  photo.write("decrypted");
  photo.close();
  QFile picture(avatars + "/user/u1");
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
  picture.write("jpeg");
  picture.close();
  s.secrets.set(storage::setting_keys::appearOffline, "true");
  s.secrets.set(storage::setting_keys::avatarVisibility, "public");
  s.secrets.set(storage::setting_keys::themeMode, "dark");
  int forgotten = 0;
  s.eraser.addLeftovers({{"media", [media] { return emptyFolder(media); }},
                         {"avatars", [avatars] { return emptyFolder(avatars); }},
                         {"mirrored choices", [&forgotten]() -> QCoro::Task<void> {
                            ++forgotten;
                            co_return;
                          }}});
  await(s.eraser.erase());
  EXPECT_TRUE(QDir(media).isEmpty()) << "the folder stays, empty";
  EXPECT_TRUE(QDir(avatars).isEmpty());
  EXPECT_FALSE(s.secrets.contains(storage::setting_keys::appearOffline));
  EXPECT_FALSE(s.secrets.contains(storage::setting_keys::avatarVisibility));
  EXPECT_TRUE(s.secrets.contains(storage::setting_keys::themeMode)) << "the device's own choices stay";
  EXPECT_EQ(forgotten, 1);

  s.eraser.addLeftovers({{"stuck", []() -> QCoro::Task<void> { throw std::runtime_error("busy"); }}});
  try {
    await(s.eraser.erase());
    ADD_FAILURE() << "the erasure reported success";
  } catch (const ErasureIncomplete& e) {
    EXPECT_EQ(e.failedSteps(), QStringList({"stuck"}));
  }
  EXPECT_TRUE(s.secrets.contains(erasePending)) << "finished by the next start";
}

}  // namespace
}  // namespace ravok::session
