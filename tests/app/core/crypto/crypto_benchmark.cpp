// Benchmark (run by hand, not by ctest): attachment blob throughput beside `openssl speed` in the same
// run, the upload path's sealing of a file into its staging file beside bare OpenSSL threads doing
// the same, and ML-KEM-768 rates. Run it unpinned: encryption uses up to 8 workers.
//   core_crypto_benchmark [paired-runs] [megabytes]
// RAVOK_BENCH_OPENSSL_BIG=1 adds openssl over buffers of the blob's size (8 of them, twice: memory).
// One figure as a whole process, for timing from outside against the same work done by bare OpenSSL:
//   core_crypto_benchmark process WHAT megabytes rounds
// WHAT is encrypt (ours, 8 workers, into a reused buffer), fresh (the same into a fresh array each
// time), decrypt (ours, one worker), upload (the upload path: a file sealed into a new staging file,
// 8 workers), openssl-N (N threads sealing one 1 MiB buffer each over and over, as `openssl speed
// -multi N` does, as many bytes in all), openssl-N-stream (N threads sealing their share of the same
// input into the same output, in 1 MiB pieces) or openssl-N-file (N threads sealing the same file
// into a new file as the upload path does: each reads its next 1 MiB piece, seals it and writes it in
// place). Every WHAT makes the same input, its file and sealed blob first; rounds 0 times just that,
// to take away.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/crypto/attachment_blob.h"
#include "core/crypto/attachment_padding.h"
#include "core/crypto/building_blocks.h"
#include "core/media/blob_files.h"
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

// Bare OpenSSL AES-256-GCM on `threads` threads from the file `in` into a new file `out`, as the
// upload path works: each thread takes the next piece of up to 1 MiB, reads it, seals it and writes
// it (with its tag) at its place in the output.
void opensslThreadsIntoFile(int threads, const QString& in, const QString& out, qint64 size, const QByteArray& key) {
  const int source = ::open(QFile::encodeName(in).constData(), O_RDONLY | O_CLOEXEC);
  const int target = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (source < 0 || target < 0) throw std::runtime_error("the anchor's files do not open");
  const qint64 pieces = blob::segmentCount(size);
  std::atomic<qint64> next = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      std::vector<unsigned char> plain(static_cast<std::size_t>(blob::segmentPlaintext));
      std::vector<unsigned char> sealed(static_cast<std::size_t>(blob::segmentSize));
      unsigned char iv[12] = {};
      EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), iv);
      for (qint64 i = next++; i < pieces; i = next++) {
        const qint64 offset = i * blob::segmentPlaintext;
        const int length = int(std::min<qint64>(blob::segmentPlaintext, size - offset));
        if (::pread(source, plain.data(), std::size_t(length), off_t(offset)) != length) std::abort();
        std::memcpy(iv, &i, sizeof i);
        int written = 0;
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv);
        EVP_EncryptUpdate(ctx, sealed.data(), &written, plain.data(), length);
        EVP_EncryptFinal_ex(ctx, sealed.data() + written, &written);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, sealed.data() + length);
        if (::pwrite(target, sealed.data(), std::size_t(length) + 16, off_t(1 + i * blob::segmentSize)) != length + 16)
          std::abort();
      }
      EVP_CIPHER_CTX_free(ctx);
    });
  }
  for (std::thread& w : workers) w.join();
  ::close(source);
  ::close(target);
}

// The upload path's sealing: the plaintext file `in` into a new staging file `out`.
void sealForUpload(const QString& in, const QString& out, qint64 size, const QByteArray& key) {
  QFile staging(out);
  if (!staging.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("no staging file");
  ravok::media::sealIntoFile(ravok::media::PlainSource::file(in), size, key, staging);
}

// A file named `name` in `dir` holding `bytes`; its path.
QString plainFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile file(dir.filePath(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("the plaintext file was not written");
  }
  return file.fileName();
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
  // Calls back to back for as long as openssl times itself (one second), not one call of a few tens
  // of milliseconds, which a single preemption of one worker on a busy machine stretches by a tenth.
  const auto overOneSecond = [mb](const std::function<void()>& call) {
    QElapsedTimer timer;
    timer.start();
    int calls = 0;
    do {
      call();
      ++calls;
    } while (timer.nsecsElapsed() < 1'000'000'000);
    return mb * calls / (double(timer.nsecsElapsed()) / 1e9);
  };
  const auto ours = [&] { return overOneSecond([&] { encryptAttachmentBlobInto(padded, key, sealedOut); }); };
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
  // The upload path: a file sealed into a new staging file by 8 workers, beside 8 bare OpenSSL threads
  // doing the same into a new file of their own (the kernel makes the new file's pages for both),
  // and beside `openssl speed`, whose buffer stays in the cache and is never written out. The anchor
  // seals the padded plaintext that ours makes of the file.
  {
    const QTemporaryDir files;
    const qint64 size = padded.size();
    const qint64 sealedBytes = paddedLength(size);
    const double sealedMb = double(sealedBytes) / 1e6;
    QByteArray withPadding = padded;
    withPadding.append(QByteArray(qsizetype(sealedBytes - size), '\0'));
    const QString in = plainFile(files, QStringLiteral("plain"), padded);
    const QString anchorIn = plainFile(files, QStringLiteral("padded"), withPadding);
    const QString staged = files.filePath(QStringLiteral("staged"));
    const QString anchorOut = files.filePath(QStringLiteral("anchor"));
    const auto upload = [&] {
      QFile::remove(staged);
      return sealedMb / ravok::test::secondsOf([&] { sealForUpload(in, staged, size, key); });
    };
    const auto intoFile = pairedRuns(
        runs,
        [&] {
          QFile::remove(anchorOut);
          return sealedMb / ravok::test::secondsOf([&] {
                   opensslThreadsIntoFile(blob::maxWorkers, anchorIn, anchorOut, sealedBytes, key);
                 });
        },
        upload);
    std::snprintf(what, sizeof what, "upload path: %lld MB file into a new file, %d workers (x %d OpenSSL threads)",
                  static_cast<long long>(megabytes), blob::maxWorkers, blob::maxWorkers);
    printFigure(what, intoFile, "MB/s");
    const auto againstSpeed = pairedRuns(
        runs, [] { return opensslMegabytesPerSecond(blob::maxWorkers, true); }, upload);
    printFigure("the same, x openssl -elapsed -multi 8 (memory only)", againstSpeed, "MB/s");
  }

  const auto decrypt = pairedRuns(
      runs, [] { return opensslMegabytesPerSecond(1, false); },
      [&] { return overOneSecond([&] { decryptAttachmentBlobInto(sealed, key, openedOut); }); });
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

// Bare OpenSSL AES-256-GCM on `threads` threads: each seals `pieces` pieces of up to 1 MiB, from
// `in` to `out` at `stride` bytes per piece (stride 0: the same piece, kept in the cache, as
// `openssl speed` does), starting at the thread's own share.
void opensslThreads(int threads, const std::uint8_t* in, std::uint8_t* out, qint64 size, qint64 stride,
                    qint64 piecesEach, const QByteArray& key) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([=, &key] {
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
      unsigned char iv[12] = {};
      EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, iv);
      const qint64 first = stride ? t * piecesEach : t;
      for (qint64 i = 0; i < piecesEach; ++i) {
        const qint64 offset =
            stride ? std::min(size - 1, (first + i) * stride)
                   : std::min(first * blob::segmentSize, std::max<qint64>(0, size - blob::segmentPlaintext));
        const int length = int(std::min<qint64>(blob::segmentPlaintext, size - offset));
        std::memcpy(iv, &i, sizeof i);
        int written = 0;
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv);
        EVP_EncryptUpdate(ctx, out + offset, &written, in + offset, length);
        EVP_EncryptFinal_ex(ctx, out + offset + written, &written);
        unsigned char tag[16];
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
      }
      EVP_CIPHER_CTX_free(ctx);
    });
  }
  for (std::thread& w : workers) w.join();
}

// A zeroed array of `size` bytes on huge pages where the kernel gives them, so that the setup that
// every figure repeats costs little beside the work timed.
std::unique_ptr<std::uint8_t, decltype(&std::free)> hugeArray(qint64 size) {
  constexpr std::size_t huge = std::size_t(2) << 20;
  const std::size_t rounded = (std::size_t(size) + huge - 1) & ~(huge - 1);
  auto* data = static_cast<std::uint8_t*>(std::aligned_alloc(huge, rounded));
  if (data == nullptr) throw std::bad_alloc();
  madvise(data, rounded, MADV_HUGEPAGE);
  std::memset(data, 0, rounded);
  return {data, &std::free};
}

int processFigure(const QString& what, qint64 megabytes, int rounds) {
  const QByteArray key = randomBytes(32);
  const qint64 size = megabytes * 1000000;
  const qint64 sealedSize = blob::blobSize(size);
  const auto input = hugeArray(size);
  const auto sealedArray = hugeArray(sealedSize);
  const auto openedArray = hugeArray(size);
  auto* in = input.get();
  for (qint64 i = 0; i < size; ++i) in[i] = std::uint8_t(i * 131 + (i >> 12));
  const ByteView padded(std::span<const std::uint8_t>(in, std::size_t(size)));
  const ByteView sealed(std::span<const std::uint8_t>(sealedArray.get(), std::size_t(sealedSize)));
  std::uint8_t* sealedOut = sealedArray.get();
  encryptAttachmentBlobInto(padded, key, sealedOut);
  const qint64 pieces = blob::segmentCount(size) * rounds;
  const QRegularExpressionMatch openssl =
      QRegularExpression(QStringLiteral("^openssl-([0-9]+)(-stream|-file)?$")).match(what);
  // The upload path's files: the plaintext, the same padded as ours pads it, and the new files.
  const QTemporaryDir files;
  const QByteArray plain = QByteArray::fromRawData(reinterpret_cast<const char*>(in), qsizetype(size));
  const qint64 paddedBytes = paddedLength(size);
  const QString plainPath = plainFile(files, QStringLiteral("plain"), plain);
  const QString paddedPath = plainFile(files, QStringLiteral("padded"), plain + QByteArray(paddedBytes - size, '\0'));
  const QString out = files.filePath(QStringLiteral("out"));
  if (what == QLatin1String("encrypt")) {
    for (int r = 0; r < rounds; ++r) encryptAttachmentBlobInto(padded, key, sealedOut);
  } else if (what == QLatin1String("fresh")) {
    const QByteArray whole = QByteArray::fromRawData(reinterpret_cast<const char*>(in), qsizetype(size));
    for (int r = 0; r < rounds; ++r) encryptAttachmentBlobNow(whole, key);
  } else if (what == QLatin1String("decrypt")) {
    for (int r = 0; r < rounds; ++r) decryptAttachmentBlobInto(sealed, key, openedArray.get());
  } else if (what == QLatin1String("upload")) {
    for (int r = 0; r < rounds; ++r) {
      QFile::remove(out);
      sealForUpload(plainPath, out, size, key);
    }
  } else if (openssl.hasMatch()) {
    const int threads = std::max(1, openssl.captured(1).toInt());
    if (openssl.captured(2) == QLatin1String("-file")) {
      for (int r = 0; r < rounds; ++r) {
        QFile::remove(out);
        opensslThreadsIntoFile(threads, paddedPath, out, paddedBytes, key);
      }
    } else if (openssl.captured(2).isEmpty()) {
      opensslThreads(threads, in, sealedOut, size, 0, (pieces + threads - 1) / threads, key);
    } else {
      const qint64 each = (blob::segmentCount(size) + threads - 1) / threads;
      for (int r = 0; r < rounds; ++r) {
        opensslThreads(threads, in, sealedOut, size, blob::segmentPlaintext, each, key);
      }
    }
  } else {
    std::fprintf(stderr, "unknown figure: %s\n", qPrintable(what));
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 5 && std::strcmp(argv[1], "process") == 0) {
    return processFigure(QString::fromUtf8(argv[2]), std::atoll(argv[3]), std::atoi(argv[4]));
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  const qint64 megabytes = argc > 2 ? std::atoll(argv[2]) : 256;
  ravok::test::printLoad("start");
  blobThroughput(runs, megabytes);
  mlkemRates();
  ravok::test::printLoad("end");
  return 0;
}
