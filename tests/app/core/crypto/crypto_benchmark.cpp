// Benchmark (run by hand, not by ctest): attachment blob throughput beside `openssl speed` in the same
// run, and ML-KEM-768 rates. Run it unpinned: encryption uses up to 8 workers.
//   core_crypto_benchmark [paired-runs] [megabytes]
// RAVOK_BENCH_OPENSSL_BIG=1 adds openssl over buffers of the blob's size (8 of them, twice: memory).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>

#include "core/crypto/attachment_blob.h"
#include "core/crypto/building_blocks.h"
#include "support/paired_runs.h"

using namespace ravok::crypto;
using ravok::test::pairedRuns;
using ravok::test::printFigure;

namespace {

template <typename F>
double secondsFor(int rounds, F&& body) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) body(i);
  return double(timer.nsecsElapsed()) / 1e9;
}

// AES-256-GCM by `openssl speed` over buffers of `bytes`, summed over `processes`, in MB/s (10^6
// bytes). By default openssl divides by the CPU time its processes were given, which on a busy
// machine is far less than the time they took; `elapsed` divides by the wall-clock time, as ours is.
double opensslMegabytesPerSecond(int processes, bool elapsed, qint64 bytes = 1048576) {
  QStringList arguments{"speed", "-evp", "aes-256-gcm", "-bytes", QString::number(bytes), "-seconds", "1"};
  if (elapsed) arguments << "-elapsed";
  if (processes > 1) arguments << "-multi" << QString::number(processes);
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"), arguments);
  if (!openssl.waitForFinished(120'000)) throw std::runtime_error("openssl speed did not finish");
  const QString output = QString::fromUtf8(openssl.readAllStandardOutput());
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("^AES-256-GCM\\s+([0-9.]+)k"), QRegularExpression::MultilineOption)
          .match(output);
  if (!match.hasMatch()) throw std::runtime_error("no figure in the output of openssl speed");
  return match.captured(1).toDouble() * 1000 / 1e6;
}

void blobThroughput(int runs, qint64 megabytes) {
  const QByteArray key = randomBytes(32);
  const QByteArray padded = randomBytes(std::size_t(megabytes * 1000000));
  const double mb = double(padded.size()) / 1e6;
  // Into buffers made once and reused, as a caller streaming many attachments would.
  QByteArray sealed(qsizetype(blob::blobSize(padded.size())), '\0');
  QByteArray opened(padded.size(), '\0');
  auto* sealedOut = reinterpret_cast<std::uint8_t*>(sealed.data());
  auto* openedOut = reinterpret_cast<std::uint8_t*>(opened.data());
  const auto ours = [&] {
    return mb / ravok::test::secondsOf([&] { encryptAttachmentBlobInto(padded, key, sealedOut); });
  };
  char what[128];
  for (const bool elapsed : {true, false}) {
    const auto encrypt = pairedRuns(
        runs, [elapsed] { return opensslMegabytesPerSecond(blob::maxWorkers, elapsed); }, ours);
    std::snprintf(what, sizeof what, "encrypt a %lld MB blob, %d workers (MB/s, x openssl -multi %d%s)",
                  static_cast<long long>(megabytes), blob::maxWorkers, blob::maxWorkers,
                  elapsed ? " -elapsed" : ", CPU time");
    printFigure(what, encrypt, "MB/s");
  }
  // Into a fresh array each time, as the whole-blob forms do: the first touch of its pages counts.
  const auto fresh = pairedRuns(
      runs, [] { return opensslMegabytesPerSecond(blob::maxWorkers, true); },
      [&] { return mb / ravok::test::secondsOf([&] { encryptAttachmentBlobNow(padded, key); }); });
  printFigure("the same into a fresh array (x openssl -elapsed)", fresh, "MB/s");
  // The same anchor over buffers of the blob's size instead of 1 MiB, which stay in the cache.
  if (std::getenv("RAVOK_BENCH_OPENSSL_BIG")) {
    const auto big = pairedRuns(
        runs, [&] { return opensslMegabytesPerSecond(blob::maxWorkers, true, qint64(padded.size())); }, ours);
    std::snprintf(what, sizeof what, "the same, x openssl -elapsed -multi %d over %lld MB buffers", blob::maxWorkers,
                  static_cast<long long>(megabytes));
    printFigure(what, big, "MB/s");
  }
  const auto decrypt = pairedRuns(
      runs, [] { return opensslMegabytesPerSecond(1, false); },
      [&] { return mb / ravok::test::secondsOf([&] { decryptAttachmentBlobInto(sealed, key, openedOut); }); });
  std::snprintf(what, sizeof what, "decrypt a %lld MB blob, 1 worker (MB/s, x one openssl core)",
                static_cast<long long>(megabytes));
  printFigure(what, decrypt, "MB/s");
  if (opened != padded) throw std::runtime_error("the blob did not open to its plaintext");

  // One worker sealing 1 MiB segments back to back into one buffer: the cipher alone.
  const QByteArray segment = randomBytes(std::size_t(blob::segmentPlaintext));
  QByteArray out(qsizetype(blob::segmentSize), '\0');
  Aes256Gcm cipher(key);
  const int rounds = 400;
  const double seconds = secondsFor(rounds, [&](int i) {
    cipher.seal(QByteArray(1, '\x01'), blob::nonce(i, false), segment, reinterpret_cast<std::uint8_t*>(out.data()));
  });
  std::printf("one worker, 1 MiB segments into one buffer: %8.0f MB/s\n",
              double(segment.size()) * rounds / 1e6 / seconds);
}

void mlkemRates() {
  const int rounds = 2000;
  std::vector<QByteArray> seeds, keys, ciphertexts;
  for (int i = 0; i < rounds; ++i) seeds.push_back(randomBytes(64));
  const double keygen =
      secondsFor(rounds, [&](int i) { keys.push_back(mlkem768EncapsulationKey(seeds[std::size_t(i)])); });
  const QByteArray randomness = randomBytes(32);
  const double encaps = secondsFor(
      rounds, [&](int i) { ciphertexts.push_back(mlkem768Encapsulate(keys[std::size_t(i)], randomness).ciphertext); });
  const double decaps =
      secondsFor(rounds, [&](int i) { mlkem768Decapsulate(seeds[std::size_t(i)], ciphertexts[std::size_t(i)]); });
  std::printf("ML-KEM-768 (operations per second, one thread)\n");
  std::printf("  keygen %8.0f/s  encaps %8.0f/s  decaps %8.0f/s (decaps re-expands the key from its seed)\n",
              rounds / keygen, rounds / encaps, rounds / decaps);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  const qint64 megabytes = argc > 2 ? std::atoll(argv[2]) : 256;
  ravok::test::printLoad("start");
  blobThroughput(runs, megabytes);
  mlkemRates();
  ravok::test::printLoad("end");
  return 0;
}
