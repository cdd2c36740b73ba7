// A sender's core in a child process, ended with SIGKILL again and again (at random moments and at
// the outbox's named moments: inside an enqueue, after its commit, after the socket write, around
// the sent mark) and started again each time: in the end the service holds every message of the
// sender's store exactly once, queued once for each receiver, and nothing that store lacks.
//
// Then the other end: a receiving core in a child process, killed between a message's receipt and
// its acknowledgement (at random moments and at the router's named moments) while the sender keeps
// sending: in the end the receiver holds each message exactly once and has acknowledged each.

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include "core/storage/message_queries.h"
#include "service_fixture.h"
#include "support/kill_tally.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

constexpr int kKills = 200;

class KillTest : public ServiceTest {
 protected:
  std::unique_ptr<SyncCore> signUp(const QString& email, const QString& username, const QString& folder = {}) {
    auto core = std::make_unique<SyncCore>(service->baseUrl(), folder);
    await(core->auth->registerAccount(email, "password1", username));
    core->verify(email, service->mailedCode(email));
    return core;
  }

  // Runs the child to its end, or kills it `killAfterMs` after its start. True when it was killed.
  // With `receive` set the child takes messages in instead of sending.
  bool runChild(const QString& folder, int send, const QString& killAt, int killAfterMs, int* exitCode = nullptr,
                std::optional<qint64> receive = std::nullopt) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("RAVOK_KILL_AT");
    if (!killAt.isEmpty()) env.insert("RAVOK_KILL_AT", killAt);
    child.setProcessEnvironment(env);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{"--service", service->baseUrl().toString(), "--folder", folder,
                          "--send",    QString::number(send)};
    if (receive) arguments << "--receive" << QString::number(*receive);
    child.start(QStringLiteral(RAVOK_SYNC_CORE_CHILD), arguments);
    EXPECT_TRUE(child.waitForStarted(5000));
    const auto ended = [&] { return child.state() == QProcess::NotRunning; };
    if (killAfterMs >= 0 && !waitUntil(ended, killAfterMs)) child.kill();
    EXPECT_TRUE(waitUntil(ended, 20000)) << "the child hangs";
    if (exitCode) *exitCode = child.exitCode();
    return child.exitStatus() == QProcess::CrashExit;
  }
};

QSet<QString> asSet(const QStringList& ids) { return QSet<QString>(ids.begin(), ids.end()); }

TEST_F(KillTest, AKilledSenderNeitherLosesNorRepeatsAMessage) {
  ravok::test::TempDir dir;
  const QString folder = dir.filePath("sender");
  auto bob = signUp("bob@example.com", "bob");
  auto carol = signUp("carol@example.com", "carol");
  QString senderId;
  {
    auto sender = signUp("sender@example.com", "sender", folder);
    senderId = sender->userId();
    await(sender->creation->ensureDirectConversation(bob->userId()));
    await(sender->creation->createGroupConversation({bob->userId(), carol->userId()}, "Trio"));
  }

  const char* moments[] = {"enqueueWritten", "enqueueCommitted", "frameWritten", "sentMarkDue", "sentMarked"};
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator random(seed);
  SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
  ravok::test::KillTally kills;
  int runs = 0;
  while (kills.total() < kKills && runs < 3 * kKills) {
    ++runs;
    if (runs % 3 == 0) {
      // A whole run takes some 90 ms here, its start some 20.
      if (runChild(folder, 1, {}, static_cast<int>(random.bounded(90)))) kills.record("within 90 ms");
    } else {
      // Each moment comes at least twice in a run: once per text sent, or per row sent.
      const char* moment = moments[random.bounded(5)];
      if (runChild(folder, 1, QStringLiteral("%1:%2").arg(moment).arg(1 + random.bounded(2)), -1)) {
        kills.record(moment);
      }
    }
  }
  EXPECT_GE(kills.total(), kKills);
  for (const char* moment : moments) EXPECT_GE(kills.at(moment), kKills / 20) << moment;
  int exitCode = -1;
  EXPECT_FALSE(runChild(folder, 0, {}, -1, &exitCode));
  EXPECT_EQ(exitCode, 0) << "the last run did not empty its outbox";

  SyncCore sender(service->baseUrl(), folder);
  auto own = [senderId](storage::Connection& c) {
    return c.select(
        "SELECT id, status, conversation_id FROM messages WHERE sender_id = ? ORDER BY rowid",
        [](const storage::Row& r) { return std::tuple(r.value<QString>(0), r.value<int>(1), r.value<QString>(2)); },
        senderId);
  };
  QStringList stored;
  QStringList group;
  for (const auto& [id, status, conversation] : await(sender.db->run(std::move(own)))) {
    stored << id;
    EXPECT_EQ(status, storage::kStatusSent) << id.toStdString();
    if (sender.scalar("SELECT conv_type = 'group' FROM conversations WHERE id = '" + conversation + "'") == 1)
      group << id;
  }
  EXPECT_EQ(sender.scalar("SELECT COUNT(*) FROM outbox"), 0);
  EXPECT_GT(stored.size(), kKills / 2);

  const QStringList held = service->messageIdsFrom(senderId);
  EXPECT_EQ(held.size(), stored.size());
  EXPECT_EQ(asSet(held), asSet(stored));
  const QStringList forBob = service->keptMessageIdsFor(bob->deviceId);
  EXPECT_EQ(forBob.size(), stored.size());
  EXPECT_EQ(asSet(forBob), asSet(stored));
  const QStringList forCarol = service->keptMessageIdsFor(carol->deviceId);
  EXPECT_EQ(forCarol.size(), group.size());
  EXPECT_EQ(asSet(forCarol), asSet(group));
}

TEST_F(KillTest, AKilledReceiverHoldsEachMessageOnceAndAcknowledgesIt) {
  ravok::test::TempDir dir;
  const QString folder = dir.filePath("receiver");
  auto alice = signUp("alice@example.com", "alice");
  auto carol = signUp("carol@example.com", "carol");
  QString bobId;
  qint64 bobDevice = 0;
  {
    auto bob = signUp("bob@example.com", "bob", folder);
    bobId = bob->userId();
    bobDevice = bob->deviceId;
  }
  // The receiver learns of both conversations through their events, on its first run.
  const QString direct = await(alice->creation->ensureDirectConversation(bobId));
  const QString group = await(alice->creation->createGroupConversation({bobId, carol->userId()}, "Trio"));
  ASSERT_TRUE(alice->start());

  const char* moments[] = {"received", "committed", "acknowledged"};
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator random(seed);
  SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
  ravok::test::KillTally kills;
  int runs = 0;
  qint64 sent = 0;
  while (kills.total() < kKills && runs < 3 * kKills) {
    ++runs;
    // One or two more messages wait for each run, to the direct conversation or the group.
    for (quint32 i = 0, n = 1 + random.bounded(2); i < n; ++i) {
      alice->sendText(random.bounded(2) ? direct : group, QStringLiteral("text %1").arg(sent++));
    }
    ASSERT_TRUE(alice->outboxDrained());
    if (runs % 4 == 0) {
      if (runChild(folder, 0, {}, static_cast<int>(random.bounded(120)), nullptr, sent)) {
        kills.record("within 120 ms");
      }
    } else {
      const char* moment = moments[random.bounded(3)];
      if (runChild(folder, 0, QStringLiteral("%1:%2").arg(moment).arg(1 + random.bounded(2)), -1, nullptr, sent)) {
        kills.record(moment);
      }
    }
  }
  EXPECT_GE(kills.total(), kKills);
  for (const char* moment : moments) EXPECT_GE(kills.at(moment), kKills / 10) << moment;
  int exitCode = -1;
  EXPECT_FALSE(runChild(folder, 0, {}, -1, &exitCode, sent));
  EXPECT_EQ(exitCode, 0) << "the last run did not take every message in";

  SyncCore bob(service->baseUrl(), folder);
  const QStringList fromAlice = service->messageIdsFrom(alice->userId());
  EXPECT_EQ(fromAlice.size(), sent);
  auto held = [aliceId = alice->userId()](storage::Connection& c) {
    return c.select(
        "SELECT id, content FROM messages WHERE sender_id = ? ORDER BY rowid",
        [](const storage::Row& r) { return std::pair(r.value<QString>(0), r.value<QString>(1)); }, aliceId);
  };
  QStringList ids;
  QSet<QString> texts;
  for (const auto& [id, text] : await(bob.db->run(std::move(held)))) {
    ids << id;
    texts.insert(text);
  }
  EXPECT_EQ(ids.size(), fromAlice.size());
  EXPECT_EQ(asSet(ids), asSet(fromAlice));
  EXPECT_EQ(texts.size(), fromAlice.size());  // no text twice under another id
  EXPECT_EQ(service->keptMessageIdsFor(bobDevice), QStringList()) << "unacknowledged messages remain";
}

}  // namespace
}  // namespace ravok::devservice::test
