// Benchmark and memory check (run by hand, not by ctest): one attachment of any size through the
// real client core and the loopback service in a process of its own: staged from a file, uploaded
// (with the commit and the sender's copy) and downloaded by another user (decrypted, hashed and
// stored), beside `openssl speed -evp aes-256-gcm` and `-evp sha256` on one core and the bare
// loopback transfer of the same bytes into a synced file, all in the same run.
// At the end it prints this process's peak resident memory (VmHWM): the client's alone, since the
// service runs elsewhere. Build in Release; run unpinned (sealing uses up to 16 workers).
//   attachment_benchmark [megabytes = 200] [runs = 3] [part megabytes = 16; 0: one piece, with curl beside]
// `--check <megabytes> <limit MB>` runs once and exits non-zero when VmHWM passes the limit.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/media/blob_files.h"
#include "media_side.h"
#include "service_process.h"
#include "support/paired_runs.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;

// megabytes per second of one core, as `openssl speed` measures it over 1 MiB buffers
double opensslRate(const char* algorithm, const char* label) {
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"), {"speed", "-evp", algorithm, "-bytes", "1048576", "-seconds", "1"});
  if (!openssl.waitForFinished(120'000)) throw std::runtime_error("openssl speed did not finish");
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("^%1\\s+([0-9.]+)k").arg(QString::fromLatin1(label)),
                         QRegularExpression::MultilineOption)
          .match(QString::fromUtf8(openssl.readAllStandardOutput()));
  if (!match.hasMatch()) throw std::runtime_error("no figure in the output of openssl speed");
  return match.captured(1).toDouble() * 1000 / 1e6;
}

qint64 peakResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

QString writeRandomFile(const QString& path, qint64 bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the test file");
  QByteArray piece(8 << 20, Qt::Uninitialized);
  for (qint64 left = bytes; left > 0;) {
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
    const qint64 n = std::min<qint64>(left, piece.size());
    file.write(piece.constData(), n);
    left -= n;
  }
  return path;
}

struct Times {
  double stage = 0;
  double run = 0;
  double download = 0;
};

// Seconds of curl moving the file at `path` to the signed `url` (PUT), or the blob at `url` to
// nowhere (GET): the bare transfer, for the figures to be read against.
double curlSeconds(const QString& url, const QString& path = {}) {
  QStringList arguments{"-s", "-f", "-o", "/dev/null"};
  if (!path.isEmpty()) arguments << "-T" << path;
  arguments << url;
  QProcess curl;
  QElapsedTimer timer;
  timer.start();
  curl.start(QStringLiteral("curl"), arguments);
  if (!curl.waitForFinished(600'000) || curl.exitCode() != 0) throw std::runtime_error("curl failed");
  return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds of the least a program does to move the file at `from` over a loopback TCP connection
// into a new file at `to`, synced: one thread reads it and sends it in 1 MiB pieces, another
// receives and writes them. No transfer of these bytes into a stored file goes faster here.
double rawLoopbackSeconds(const QString& from, const QString& to) {
  constexpr std::size_t piece = 1 << 20;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen for the loopback anchor");
  }
  QElapsedTimer timer;
  timer.start();
  std::thread sender([&] {
    const int out = ::socket(AF_INET, SOCK_STREAM, 0);
    const int in = ::open(from.toLocal8Bit().constData(), O_RDONLY);
    std::vector<char> buffer(piece);
    if (::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      for (ssize_t n; (n = ::read(in, buffer.data(), piece)) > 0;) {
        for (ssize_t sent = 0, m; sent < n; sent += m) {
          if ((m = ::send(out, buffer.data() + sent, std::size_t(n - sent), MSG_NOSIGNAL)) <= 0) break;
        }
      }
    }
    ::close(in);
    ::close(out);
  });
  const int connection = ::accept(listener, nullptr, nullptr);
  const int file = ::open(to.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char> buffer(piece);
  bool written = connection >= 0 && file >= 0;
  for (ssize_t n; written && (n = ::recv(connection, buffer.data(), piece, 0)) > 0;) {
    written = ::write(file, buffer.data(), std::size_t(n)) == n;
  }
  written = written && ::fsync(file) == 0;
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  sender.join();
  ::close(file);
  ::close(connection);
  ::close(listener);
  QFile::remove(to);
  if (!written) throw std::runtime_error("the loopback anchor failed");
  return seconds;
}

int benchmark(qint64 megabytes, int runs, qint64 partMegabytes, std::optional<qint64> limitMegabytes) {
  const bool anchors = !limitMegabytes;
  QTemporaryDir work;
  const qint64 bytes = megabytes * 1'000'000;
  const qint64 partBytes = partMegabytes << 20;
  const qint64 above = partBytes > 0 ? partBytes : (1LL << 50);
  ServiceProcess service({"--blob-folder", work.filePath("blobs"), "--multipart-above", QString::number(above),
                          "--part-size", QString::number(std::max<qint64>(partBytes, 1))});
  const QUrl base = service.baseUrl();
  const auto mailed = [&service](const QString& email) { return service.mailedCode(email); };
  auto alice = signedUpCore(base, "alice", mailed);
  auto bob = signedUpCore(base, "bob", mailed);
  MediaSide sending(*alice);
  MediaSide receiving(*bob);
  await(sending.store.ensureReady());
  await(receiving.store.ensureReady());
  const QString file = writeRandomFile(work.filePath("attachment.bin"), bytes);
  chat::v1::Attachment described;
  described.set_filename("attachment.bin");
  described.set_kind(chat::v1::ATTACHMENT_KIND_FILE);
  described.set_size(quint64(bytes));
  described.set_digest(media::sha256OfFile(file).toStdString());

  ravok::test::printLoad("start");
  std::vector<double> aes, sha, raw, up, down, curlUp, curlDown;
  for (int run = 0; run < runs; ++run) {
    aes.push_back(anchors ? opensslRate("aes-256-gcm", "AES-256-GCM") : 1);
    sha.push_back(anchors ? opensslRate("sha256", "sha256") : 1);
    raw.push_back(anchors ? megabytes / rawLoopbackSeconds(file, work.filePath("anchor.bin")) : 1);
    Times t;
    QString blobId;
    chat::v1::Attachment sent;
    t.stage = ravok::test::secondsOf([&] {
      blobId =
          await(sending.uploads.stage("c", described, QStringLiteral("m%1").arg(run), media::PlainSource::file(file)),
                600'000);
    });
    t.run = ravok::test::secondsOf([&] { sent = await(sending.uploads.run(blobId), 600'000); });
    const media::MediaOwner owner = media::MediaOwner::direct("c", QStringLiteral("m%1").arg(run));
    t.download = ravok::test::secondsOf([&] { await(receiving.downloader.download(sent, owner), 600'000); });
    up.push_back(megabytes / (t.stage + t.run));
    down.push_back(megabytes / t.download);
    if (anchors && partMegabytes == 0) {
      // The same bytes through the same store by curl: a fresh upload slot for the staged blob, and
      // a grant of the uploaded one.
      const QString staged = await(sending.store.stagedFile(blobId));
      const network::MintedAttachment slot =
          await(sending.attachments.mint("file", std::nullopt, QFileInfo(staged).size(), "dm", 0));
      curlUp.push_back(megabytes / curlSeconds(*slot.original.uploadUrl, staged));
      await(sending.attachments.abandon(slot.attachmentId));
      QStringList keys(QString::fromStdString(sent.storagekey()));
      const QList<network::GrantedBlob> grant = await(receiving.attachments.grant(keys));
      curlDown.push_back(megabytes / curlSeconds(grant.first().url));
      std::printf("  curl through the same store: up %.0f MB/s, down %.0f MB/s\n", curlUp.back(), curlDown.back());
    }
    std::printf("run %d: stage %.3f s, upload %.3f s, download %.3f s", run + 1, t.stage, t.run, t.download);
    if (anchors) {
      std::printf("; openssl aes-256-gcm %.0f MB/s, sha256 %.0f MB/s; bare loopback to a synced file %.0f MB/s",
                  aes.back(), sha.back(), raw.back());
    }
    std::printf("\n");
    std::fflush(stdout);
    // Only what the next run needs stays on disk.
    await(sending.uploads.complete(blobId));
    await(sending.store.remove(QString::fromStdString(sent.storagekey()), owner));
    await(receiving.store.remove(QString::fromStdString(sent.storagekey()), owner));
  }
  const double aesRate = ravok::test::medianOf(aes);
  const double shaRate = ravok::test::medianOf(sha);
  const double rawRate = ravok::test::medianOf(raw);
  const double upRate = ravok::test::medianOf(up);
  const double downRate = ravok::test::medianOf(down);
  std::printf("%lld MB, %s, medians of %d runs:\n", static_cast<long long>(megabytes),
              partMegabytes > 0 ? qPrintable(QStringLiteral("in %1 MiB parts").arg(partMegabytes)) : "in one piece",
              runs);
  if (!curlUp.empty()) {
    std::printf("  curl, up and down          %8.0f / %.0f MB/s (the bare transfer through the same store)\n",
                ravok::test::medianOf(curlUp), ravok::test::medianOf(curlDown));
  }
  if (anchors) {
    std::printf("  stage and upload %8.0f MB/s  = %.2f x aes-256-gcm (%.0f MB/s)\n", upRate, upRate / aesRate, aesRate);
    std::printf("  download         %8.0f MB/s  = %.2f x aes-256-gcm, %.2f x sha256 (%.0f MB/s)\n", downRate,
                downRate / aesRate, downRate / shaRate, shaRate);
    std::printf(
        "  bare loopback    %8.0f MB/s  (file to socket to synced file; stage and upload %.2f x, download %.2f x)\n",
        rawRate, upRate / rawRate, downRate / rawRate);
  } else {
    std::printf("  stage and upload %8.0f MB/s, download %8.0f MB/s\n", upRate, downRate);
  }
  const qint64 peak = peakResidentKiB();
  std::printf("  peak resident memory of the client (VmHWM): %.1f MB\n", double(peak) / 1024);
  ravok::test::printLoad("end");
  if (limitMegabytes && double(peak) / 1024 > double(*limitMegabytes)) {
    std::printf("FAILED: over the %lld MB limit\n", static_cast<long long>(*limitMegabytes));
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace ravok::devservice::test

int main(int argc, char** argv) {
  // No GUI: the desktop's event dispatcher is glib's, as QCoreApplication's; the offscreen
  // platform's own dispatcher would slow the HTTP client's uploads severalfold.
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  try {
    if (args.value(1) == QLatin1String("--check")) {
      return ravok::devservice::test::benchmark(args.value(2, "256").toLongLong(), 1, 16,
                                                args.value(3, "200").toLongLong());
    }
    return ravok::devservice::test::benchmark(args.value(1, "200").toLongLong(), args.value(2, "3").toInt(),
                                              args.value(3, "16").toLongLong(), std::nullopt);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "attachment_benchmark: %s\n", error.what());
    return 2;
  }
}
