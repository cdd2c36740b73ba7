// Benchmark (run by hand, not by ctest): sealing and then opening one media frame with the frame
// cryptor, as a sender and a receiver do for every audio and video frame, beside an anchor in the
// same run: bare OpenSSL AES-256-GCM sealing and opening the same bytes with a context set up once
// and buffers made once. Build in Release and pin it to one core (taskset -c N).
//   core_calls_frame_benchmark [paired-runs]

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/calls/media/frame_crypto.h"
#include "support/paired_runs.h"

using namespace ravok::calls::media;
using ravok::test::pairedRuns;
using ravok::test::printFigure;

namespace {

// The anchor: one GCM seal and one open of `size` bytes with a one-byte AAD, nothing else.
class BareGcm {
 public:
  BareGcm(const QByteArray& key, int size) : sealed_(std::size_t(size) + 16), opened_(std::size_t(size)) {
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    if (EVP_EncryptInit_ex(seal_, EVP_aes_256_gcm(), nullptr, k, nullptr) != 1 ||
        EVP_DecryptInit_ex(open_, EVP_aes_256_gcm(), nullptr, k, nullptr) != 1) {
      throw std::runtime_error("no GCM");
    }
  }
  ~BareGcm() {
    EVP_CIPHER_CTX_free(seal_);
    EVP_CIPHER_CTX_free(open_);
  }
  void round(const QByteArray& payload, std::uint64_t counter) {
    unsigned char iv[12] = {1, 2, 3, 4};
    for (int i = 0; i < 8; ++i) iv[4 + i] = static_cast<unsigned char>(counter >> (56 - 8 * i));
    const auto* in = reinterpret_cast<const unsigned char*>(payload.constData());
    const int size = int(payload.size());
    int len = 0;
    bool ok = EVP_EncryptInit_ex(seal_, nullptr, nullptr, nullptr, iv) == 1 &&
              EVP_EncryptUpdate(seal_, nullptr, &len, in, 1) == 1 &&
              EVP_EncryptUpdate(seal_, sealed_.data(), &len, in + 1, size - 1) == 1 &&
              EVP_EncryptFinal_ex(seal_, sealed_.data() + size - 1, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(seal_, EVP_CTRL_GCM_GET_TAG, 16, sealed_.data() + size - 1) == 1;
    ok = ok && EVP_DecryptInit_ex(open_, nullptr, nullptr, nullptr, iv) == 1 &&
         EVP_DecryptUpdate(open_, nullptr, &len, in, 1) == 1 &&
         EVP_DecryptUpdate(open_, opened_.data(), &len, sealed_.data(), size - 1) == 1 &&
         EVP_CIPHER_CTX_ctrl(open_, EVP_CTRL_GCM_SET_TAG, 16, sealed_.data() + size - 1) == 1 &&
         EVP_DecryptFinal_ex(open_, opened_.data() + size - 1, &len) == 1;
    if (!ok) throw std::runtime_error("GCM failed");
  }

 private:
  EVP_CIPHER_CTX* seal_ = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* open_ = EVP_CIPHER_CTX_new();
  std::vector<unsigned char> sealed_, opened_;
};

void measure(int runs, FrameCodec codec, const char* what, int size, int frames) {
  auto memory = std::make_shared<ReplayMemory>();
  auto sendKeys = std::make_shared<FrameKeyProvider>(memory);
  auto receiveKeys = std::make_shared<FrameKeyProvider>(memory);
  const QByteArray key = ravok::crypto::randomBytes(32);
  sendKeys->setKey("u1:3", 0, key);
  receiveKeys->setKey("u1:3", 0, key);
  FrameCryptor out(sendKeys, "u1:3", FrameCryptor::Direction::send, codec);
  FrameCryptor in(receiveKeys, "u1:3", FrameCryptor::Direction::receive, codec);
  QByteArray payload = ravok::crypto::randomBytes(std::size_t(size));
  payload[0] = char(0x11);  // a VP8 delta frame: 3 clear bytes
  BareGcm bare(key, size);
  std::uint64_t counter = 0;

  const auto figure = pairedRuns(
      runs,
      [&] {
        return ravok::test::secondsOf([&] {
                 for (int i = 0; i < frames; ++i) bare.round(payload, counter++);
               }) *
               1e6 / frames;
      },
      [&] {
        return ravok::test::secondsOf([&] {
                 for (int i = 0; i < frames; ++i) {
                   if (!in.decrypt(*out.encrypt(payload).frame).frame) throw std::runtime_error("a frame did not open");
                 }
               }) *
               1e6 / frames;
      });
  printFigure(what, figure, "us");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  ravok::test::printLoad("before");
  measure(runs, FrameCodec::vp8, "seal + open a 3.4 KB video frame (us per frame, x bare GCM)", 3400, 20000);
  measure(runs, FrameCodec::opus, "seal + open a 100-byte audio frame (us per frame, x bare GCM)", 100, 100000);
  ravok::test::printLoad("after");
  return 0;
}
