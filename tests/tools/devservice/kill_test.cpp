// A sender's core in a child process, ended with SIGKILL again and again (at random moments and at
// the outbox's named moments: inside an enqueue, after its commit, after the socket write, around
// the sent mark) and started again each time: in the end the service holds every message of the
// sender's store exactly once, queued once for each receiver, and nothing that store lacks.

#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include "core/storage/message_queries.h"
#include "service_fixture.h"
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
  bool runChild(const QString& folder, int send, const QString& killAt, int killAfterMs, int* exitCode = nullptr) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("RAVOK_KILL_AT");
    if (!killAt.isEmpty()) env.insert("RAVOK_KILL_AT", killAt);
    child.setProcessEnvironment(env);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QStringLiteral(RAVOK_SYNC_CORE_CHILD),
                {"--service", service->baseUrl().toString(), "--folder", folder, "--send", QString::number(send)});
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
  int kills = 0;
  int runs = 0;
  QHash<QString, int> killsAt;
  while (kills < kKills && runs < 3 * kKills) {
    ++runs;
    if (runs % 3 == 0) {
      // A whole run takes some 90 ms here, its start some 20.
      kills += runChild(folder, 1, {}, static_cast<int>(random.bounded(90)));
    } else {
      // Each moment comes at least twice in a run: once per text sent, or per row sent.
      const char* moment = moments[random.bounded(5)];
      const bool killed = runChild(folder, 1, QStringLiteral("%1:%2").arg(moment).arg(1 + random.bounded(2)), -1);
      kills += killed;
      killsAt[moment] += killed;
    }
  }
  EXPECT_GE(kills, kKills);
  for (const char* moment : moments) EXPECT_GE(killsAt[moment], kKills / 20) << moment;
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

}  // namespace
}  // namespace ravok::devservice::test
