// A sending core in a child process, killed with SIGKILL in the middle of its work and started
// again on its data folder: the upload resumes with what is missing, the service never takes a
// finished part twice and commits every part in order, and the receiver opens the file. Killed at
// random points of staging and uploading, the core never reports a message sent whose blob fails
// to open, and never leaves a message neither sent nor failed.
//
// RAVOK_CRASH_ROUNDS sets the number of rounds that must reach the message (a few by default, to
// keep CI quick). A random kill falls after the child's "ready", within the span that the work of
// an unkilled send took, measured first: the kills land in the work however fast the child runs
// (sanitizers make its start several times slower than the work itself).

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdio>

#include "blob_store.h"
#include "core/media/attachment_wire.h"
#include "core/media/blob_files.h"
#include "media_side.h"
#include "service_fixture.h"
#include "support/kill_tally.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

// The part number of a blob store object of a multipart upload, or 0.
int partOf(const QString& object) {
  const qsizetype dot = object.lastIndexOf(QLatin1String(".p"));
  return dot < 0 ? 0 : object.mid(dot + 2).toInt();
}

class SenderProcess {
 public:
  explicit SenderProcess(QStringList arguments) {
    process_.setProgram(QCoreApplication::applicationDirPath() + "/attachment_sender_child");
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    process_.start();
    clock_.start();
  }
  ~SenderProcess() { kill(); }

  bool waitForLine(const QString& prefix, int timeoutMs = 20000) {
    return waitUntil([&] { return !linesStartingWith(prefix).isEmpty(); }, timeoutMs);
  }
  bool finished(int timeoutMs = 20000) {
    return waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
  }
  // Ends the child with SIGKILL; false when it had already ended.
  bool kill() {
    if (process_.state() == QProcess::NotRunning) return false;
    process_.kill();
    process_.waitForFinished(5000);
    readLines();
    return true;
  }
  // Milliseconds from the start to the first line starting with `prefix`, or to now when none came.
  qint64 msTo(const QString& prefix) const {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
      if (lines_[i].startsWith(prefix)) return times_[i];
    }
    return clock_.elapsed();
  }
  // What the child last reported: the first word of its last line.
  QString lastStep() const { return lines_.isEmpty() ? QStringLiteral("nothing") : lines_.last().section(' ', 0, 0); }
  QStringList linesStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& line : lines_) {
      if (line.startsWith(prefix)) out << line;
    }
    return out;
  }
  const QStringList& lines() const { return lines_; }

 private:
  void readLines() {
    while (process_.canReadLine()) {
      lines_ << QString::fromUtf8(process_.readLine()).trimmed();
      times_ << clock_.elapsed();
    }
  }

  QProcess process_;
  QElapsedTimer clock_;
  QStringList lines_;
  QList<qint64> times_;
};

class AttachmentCrashTest : public MediaServiceTest {
 protected:
  void SetUp() override {
    startWithParts(256 << 10);
    alice = signUpCore("alice");
    bob = signUpCore("bob");
    bobMedia = std::make_unique<MediaSide>(*bob);
    await(bobMedia->store.ensureReady());
  }

  QStringList arguments(const QStringList& mode) const {
    return QStringList{service->baseUrl().toString(), QDir(alice->folder).filePath("sender"), alice->accessToken(),
                       await(alice->tokens->getRefreshToken()).value_or(QString()), alice->userId()} +
           mode;
  }

  QString writeFile(const QString& name, qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    const QString path = QDir(alice->folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // Bob downloads what a "done" line carries; the stored file's digest.
  QByteArray bobOpens(const QString& doneLine, int n) {
    const chat::v1::Attachment attachment =
        media::attachmentFromBytes(QByteArray::fromBase64(doneLine.section(' ', 2).toLatin1()));
    const QString stored = await(
        bobMedia->downloader.download(attachment, media::MediaOwner::direct("c", QStringLiteral("m%1").arg(n))), 20000);
    EXPECT_EQ(media::sha256OfFile(stored), QByteArray::fromStdString(attachment.digest()));
    return media::sha256OfFile(stored);
  }

  std::unique_ptr<SyncCore> alice, bob;
  std::unique_ptr<MediaSide> bobMedia;
};

TEST_F(AttachmentCrashTest, KilledAfterItsThirdPartTheSenderResumesWithTheRest) {
  const QString file = writeFile("ten-parts.bin", 2'400'000);
  // The fourth part is held unanswered: the sender is killed while it waits, with three parts
  // uploaded and recorded.
  service->blobStore().hold(
      [](const QByteArray& method, const QString& object) { return method == "PUT" && partOf(object) >= 4; });
  {
    ravok::test::KillTally kills;
    SenderProcess sending(arguments({"send", file, "m-1"}));
    ASSERT_TRUE(waitUntil([&] { return service->blobStore().heldCount() == 1; }, 20000))
        << sending.lines().join('\n').toStdString();
    ASSERT_TRUE(sending.kill());
    kills.record(QStringLiteral("fourth part held"));
  }
  // The store notices the dropped connection: the held part was never finished.
  ASSERT_TRUE(waitUntil([&] { return service->blobStore().heldCount() == 0; }));
  service->blobStore().releaseHeld();
  service->blobStore().clearFaults();

  SenderProcess resuming(arguments({"resume"}));
  ASSERT_TRUE(resuming.finished());
  const QStringList done = resuming.linesStartingWith("done m-1 ");
  ASSERT_EQ(done.size(), 1) << resuming.lines().join('\n').toStdString();

  const QStringList log = service->attachmentLog();
  ASSERT_EQ(log.filter(QRegularExpression("^mint ")).size(), 1) << "a multipart upload is not minted again";
  const QString id = log.filter(QRegularExpression("^mint "))[0].section(' ', 1);
  const QStringList commits = log.filter(QRegularExpression("^commit "));
  ASSERT_EQ(commits.size(), 1);
  const QStringList committed = commits[0].section(' ', 2).split(',');
  const int parts = int(committed.size());
  EXPECT_GE(parts, 9);
  for (int n = 1; n <= parts; ++n) {
    EXPECT_EQ(committed[n - 1], QString::number(n)) << "every part, in order";
    EXPECT_EQ(log.count(QStringLiteral("part %1 %2").arg(id).arg(n)), 1) << "part " << n << " was finished once";
  }
  QFile original(file);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(bobOpens(done[0], 1), QCryptographicHash::hash(original.readAll(), QCryptographicHash::Sha256));
}

TEST_F(AttachmentCrashTest, KilledAnywhereItNeverSendsABlobThatFailsToOpenNorDropsTheMessage) {
  const int rounds =
      qEnvironmentVariableIsSet("RAVOK_CRASH_ROUNDS") ? qEnvironmentVariableIntValue("RAVOK_CRASH_ROUNDS") : 3;
  QRandomGenerator random(QRandomGenerator::global()->generate());
  // How long the work of an unkilled send takes, from "ready" to its end, whole and in parts.
  qint64 work[2] = {};
  for (const bool multipart : {false, true}) {
    const QString messageId = multipart ? QStringLiteral("timed-parts") : QStringLiteral("timed-whole");
    SenderProcess process(arguments({"send", writeFile(messageId, multipart ? 1'500'000 : 120'000), messageId}));
    ASSERT_TRUE(process.finished(60000));
    ASSERT_EQ(process.linesStartingWith("done " + messageId).size(), 1) << process.lines().join('\n').toStdString();
    const qint64 ready = process.msTo(QStringLiteral("ready"));
    work[multipart ? 1 : 0] = std::max<qint64>(process.msTo(QStringLiteral("finished")) - ready, 1);
    std::printf("[ timed    ] a send %s: ready after %lld ms, its work %lld ms\n", multipart ? "in parts" : "whole",
                static_cast<long long>(ready), static_cast<long long>(work[multipart ? 1 : 0]));
  }

  ravok::test::KillTally kills;
  int reached = 0;
  for (int round = 0; reached < rounds && round < 4 * rounds; ++round) {
    const QString messageId = QStringLiteral("m-%1").arg(round);
    const bool multipart = random.bounded(2) == 1;
    const qint64 span = work[multipart ? 1 : 0];
    const QString file = writeFile(messageId, multipart ? 1'500'000 : 120'000);
    SCOPED_TRACE(QStringLiteral("round %1, %2").arg(round).arg(multipart ? "in parts" : "whole").toStdString());
    QStringList lines;

    // The send, then up to two resumes, each killed at a random moment of its work; a last resume
    // that runs to its end (at once once the message has ended: nothing is left to kill).
    const QRegularExpression ended("^(done|failed) " + messageId + ' ');
    for (int attempt = 0; attempt < 4; ++attempt) {
      const bool sending = attempt == 0;
      SenderProcess process(arguments(sending ? QStringList{"send", file, messageId} : QStringList{"resume"}));
      if (attempt == 3 || (!sending && !lines.filter(ended).isEmpty())) {
        ASSERT_TRUE(process.finished(60000));
        lines += process.lines();
        break;
      }
      ASSERT_TRUE(process.waitForLine(QStringLiteral("ready"), 60000)) << process.lines().join('\n').toStdString();
      const int delayMs = int(random.bounded(quint32(span)));
      waitUntil([&] { return process.finished(0); }, delayMs);
      // What it printed before it died: a line written before the kill is read after it.
      if (process.kill()) {
        kills.record(QStringLiteral("%1 after %2").arg(sending ? "send" : "resume", process.lastStep()));
      }
      lines += process.lines();
    }
    const QStringList pending = lines.filter(QRegularExpression("^pending "));
    const QStringList done = lines.filter(QRegularExpression("^done " + messageId + ' '));
    const QStringList failed = lines.filter(QRegularExpression("^failed " + messageId + ' '));
    if (pending.isEmpty()) continue;  // killed before the message existed
    ++reached;
    EXPECT_TRUE(!done.isEmpty() || !failed.isEmpty()) << "the message ended sent or failed:\n"
                                                      << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^error ")).isEmpty()) << lines.join('\n').toStdString();
    QSet<QString> sent;
    for (const QString& line : done) sent.insert(line.section(' ', 2));
    EXPECT_LE(sent.size(), 1) << "a message is sent with one attachment";
    if (done.isEmpty()) continue;
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(bobOpens(done[0], round), QCryptographicHash::hash(original.readAll(), QCryptographicHash::Sha256));
  }
  // A round whose kill came before the message row checks nothing.
  EXPECT_GE(reached, rounds) << "too few rounds reached the message";
}

}  // namespace
}  // namespace ravok::devservice::test
