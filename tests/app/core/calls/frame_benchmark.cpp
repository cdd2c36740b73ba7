// Benchmark (run by hand, not by ctest): sealing and opening one media frame with the frame
// cryptor, as a sender and a receiver do for every audio and video frame. Pin it to one core
// (taskset -c 0) in a release build.

#include <QElapsedTimer>
#include <cstdio>

#include "core/calls/media/frame_crypto.h"

using namespace ravok::calls::media;

namespace {

void measure(FrameCodec codec, const char* name, int size, int rounds) {
  auto memory = std::make_shared<ReplayMemory>();
  auto sendKeys = std::make_shared<FrameKeyProvider>(memory);
  auto receiveKeys = std::make_shared<FrameKeyProvider>(memory);
  const QByteArray key = ravok::crypto::randomBytes(32);
  sendKeys->setKey("u1:3", 0, key);
  receiveKeys->setKey("u1:3", 0, key);
  FrameCryptor out(sendKeys, "u1:3", FrameCryptor::Direction::send, codec);
  FrameCryptor in(receiveKeys, "u1:3", FrameCryptor::Direction::receive, codec);
  QByteArray payload = ravok::crypto::randomBytes(std::size_t(size));
  payload[0] = char(0x11);

  std::size_t opened = 0;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) {
    const FrameCryptor::Result sealed = out.encrypt(payload);
    opened += in.decrypt(*sealed.frame).frame->size();
  }
  const double micros = double(timer.nsecsElapsed()) / 1e3 / rounds;
  std::printf("%-5s %5d bytes: seal + open %.2f us per frame (%zu bytes opened)\n", name, size, micros, opened);
}

}  // namespace

int main() {
  for (int pass = 0; pass < 2; ++pass) {  // the first pass warms up
    measure(FrameCodec::vp8, "vp8", 3400, 200000);
    measure(FrameCodec::opus, "opus", 100, 1000000);
  }
  return 0;
}
