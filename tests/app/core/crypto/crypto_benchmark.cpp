// Benchmark (run by hand, not by ctest): attachment blob throughput and ML-KEM-768 rates.
// Compare the single-worker blob figure with `openssl speed -evp aes-256-gcm` on the same machine.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "core/crypto/attachment_blob.h"
#include "core/crypto/building_blocks.h"

using namespace ravok::crypto;

namespace {

template <typename F>
double secondsFor(int rounds, F&& body) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) body(i);
  return double(timer.nsecsElapsed()) / 1e9;
}

void blobThroughput() {
  const QByteArray key = randomBytes(32);
  std::printf("attachment blobs (MB = 10^6 bytes of padded plaintext per second)\n");
  for (const qint64 megabytes : {1, 8, 64, 256}) {
    const QByteArray padded = randomBytes(std::size_t(megabytes * 1000000));
    const int rounds = megabytes >= 64 ? 3 : 20;
    QByteArray sealed;
    const double encrypt = secondsFor(rounds, [&](int) { sealed = encryptAttachmentBlobNow(padded, key); });
    const double decrypt = secondsFor(rounds, [&](int) { decryptAttachmentBlobNow(sealed, key); });
    const double mb = double(padded.size()) * rounds / 1e6;
    std::printf("  %4lld MB: encrypt %8.0f MB/s (%lld segments, up to %d workers), decrypt %8.0f MB/s (1 worker)\n",
                static_cast<long long>(megabytes), mb / encrypt,
                static_cast<long long>(blob::segmentCount(padded.size())), blob::maxWorkers, mb / decrypt);
  }
  // One worker sealing 1 MiB segments back to back: the figure to hold against openssl speed.
  const QByteArray segment = randomBytes(std::size_t(blob::segmentPlaintext));
  QByteArray out(qsizetype(blob::segmentSize), '\0');
  Aes256Gcm cipher(key);
  const int rounds = 400;
  const double seconds = secondsFor(rounds, [&](int i) {
    cipher.seal(QByteArray(1, '\x01'), blob::nonce(i, false), segment, reinterpret_cast<std::uint8_t*>(out.data()));
  });
  std::printf("  one worker, 1 MiB segments: %8.0f MB/s\n", double(segment.size()) * rounds / 1e6 / seconds);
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
  blobThroughput();
  mlkemRates();
  return 0;
}
