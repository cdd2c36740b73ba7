// A sending core in a child process, killed with SIGKILL in the middle of its work and started
// again on its data folder: the upload resumes with what is missing, the service never takes a
// finished part twice and commits every part in order, and the receiver opens the file. Killed at
// random points of staging and uploading, the core never reports a message sent whose blob fails
// to open, and never leaves a message neither sent nor failed.
//
// RAVOK_CRASH_ROUNDS sets the number of random kills (a few by default, to keep CI quick).

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

#include "blob_store.h"
#include "core/media/attachment_wire.h"
#include "core/media/blob_files.h"
#include "media_side.h"
#include "service_fixture.h"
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
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
    });
    process_.start();
  }
  ~SenderProcess() { kill(); }

  bool waitForLine(const QString& prefix, int timeoutMs = 20000) {
    return waitUntil([&] { return !linesStartingWith(prefix).isEmpty(); }, timeoutMs);
  }
  bool finished(int timeoutMs = 20000) {
    return waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
  }
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();  // SIGKILL
    process_.waitForFinished(5000);
    while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
  }
  QStringList linesStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& line : lines_) {
      if (line.startsWith(prefix)) out << line;
    }
    return out;
  }
  const QStringList& lines() const { return lines_; }

 private:
  QProcess process_;
  QStringList lines_;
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
    SenderProcess sending(arguments({"send", file, "m-1"}));
    ASSERT_TRUE(waitUntil([&] { return service->blobStore().heldCount() == 1; }, 20000))
        << sending.lines().join('\n').toStdString();
    sending.kill();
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
  for (int round = 0; round < rounds; ++round) {
    const QString messageId = QStringLiteral("m-%1").arg(round);
    const bool multipart = random.bounded(2) == 1;
    const QString file = writeFile(messageId, multipart ? 1'500'000 : 120'000);
    SCOPED_TRACE(QStringLiteral("round %1, %2").arg(round).arg(multipart ? "in parts" : "whole").toStdString());
    QStringList lines;

    // The send, then up to two resumes, each killed after a random moment; a last resume that
    // runs to its end.
    for (int attempt = 0; attempt < 4; ++attempt) {
      SenderProcess process(arguments(attempt == 0 ? QStringList{"send", file, messageId} : QStringList{"resume"}));
      if (attempt < 3) {
        const int delayMs = int(random.bounded(400));
        waitUntil([&] { return process.finished(0); }, delayMs);
        process.kill();
      } else {
        ASSERT_TRUE(process.finished());
      }
      lines += process.lines();
    }
    const QStringList pending = lines.filter(QRegularExpression("^pending "));
    const QStringList done = lines.filter(QRegularExpression("^done " + messageId + ' '));
    const QStringList failed = lines.filter(QRegularExpression("^failed " + messageId + ' '));
    if (pending.isEmpty()) continue;  // killed before the message existed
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
}

}  // namespace
}  // namespace ravok::devservice::test
