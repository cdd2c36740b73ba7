// callmedia_controller_bench: how long a join takes to be heard, through the room controller and
// through a bare client core, in the same run.
//
// A peer waits in a room with the joiner's key; the joiner joins and publishes its microphone (a
// tone, with the controller's capture processing in both). Timed from the start of the join to
// the first sample the peer decodes of it (the peer's own clock). Each round makes fresh engines
// for both kinds and alternates which goes first; the SFU serves in this process. Prints every
// round, the medians and their ratio, and the machine's load. Run by hand; not a test:
//   callmedia_controller_bench [ROUNDS]   (10 by default)

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "call_client.h"
#include "core/calls/livekit_room_controller.h"
#include "dev_service.h"
#include "sfu.h"
#include "support/task_helpers.h"

namespace ravok::callmedia::test {
namespace {

using ravok::test::sleepUntil;

const QString kPeer = QStringLiteral("peer:1");
const QString kJoiner = QStringLiteral("joiner:1");
const QByteArray kPeerKey(32, 'p');
const QByteArray kJoinerKey(32, 'j');

QString loadAverage() {
  QFile load(QStringLiteral("/proc/loadavg"));
  return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Bench {
 public:
  explicit Bench(devservice::DevService& service) : service_(service) {}

  // Milliseconds from the start of the join to the peer's first decoded sample of it; -1 on failure.
  double once(bool controller, int round) {
    const QString room = QStringLiteral("call:bench-%1-%2").arg(round).arg(controller ? "controller" : "bare");
    CallClient peer(kPeer, 550.0);
    peer.keys->setKey(kPeer, 0, kPeerKey);
    peer.keys->setKey(kJoiner, 0, kJoinerKey);
    peer.join(url(), token(kPeer, room));
    peer.publishTone();

    CallClient joiner(kJoiner, 440.0);
    calls::NoiseSuppressionEngine noise;
    calls::LiveKitRoomRuntime runtime(*joiner.engine, noise);
    calls::RoomLeaves leaves;
    calls::LiveKitRoomController rooms(runtime, leaves);
    std::optional<QCoro::Task<void>> connecting;

    const qint64 start = peer.now();
    if (controller) {
      calls::RoomJoin join;
      join.ownKey = crypto::SecretBytes::copyOf(kJoinerKey);
      join.url = url();
      join.token = token(kJoiner, room);
      join.noiseSuppression = NoiseSuppressionLevel::off;
      connecting.emplace(rooms.connect(std::move(join)));
    } else {
      joiner.keys->setKey(kJoiner, 0, kJoinerKey);
      joiner.join(url(), token(kJoiner, room));
      joiner.publishTone(calls::LiveKitRoomController::microphoneCapture(true));
    }
    const bool heard = sleepUntil([&] { return peer.firstAudioAt(kJoiner) >= 0; }, 15000);
    const double ms = heard ? double(peer.firstAudioAt(kJoiner) - start) : -1;
    if (controller) ravok::test::await(rooms.disconnect(), 10000);
    return ms;
  }

 private:
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(service_.port()); }
  QString token(const QString& identity, const QString& room) const {
    return service_.sfu()->signToken(identity, room, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000);
  }
  devservice::DevService& service_;
};

int run(int rounds) {
  devservice::DevServiceOptions options;
  options.port = 0;
  devservice::DevService service(options);
  if (!service.start()) {
    std::cerr << "the service did not start\n";
    return 1;
  }
  Bench bench(service);
  bench.once(false, -1);  // warms both kinds' first use of GStreamer
  bench.once(true, -1);
  std::vector<double> bare;
  std::vector<double> controller;
  std::printf("load before: %s\n", qPrintable(loadAverage()));
  for (int round = 0; round < rounds; ++round) {
    const bool controllerFirst = round % 2 == 1;
    double b = 0;
    double c = 0;
    if (controllerFirst) {
      c = bench.once(true, round);
      b = bench.once(false, round);
    } else {
      b = bench.once(false, round);
      c = bench.once(true, round);
    }
    if (b < 0 || c < 0) {
      std::cerr << "round " << round << ": a join was not heard\n";
      return 1;
    }
    bare.push_back(b);
    controller.push_back(c);
    std::printf("round %2d: bare %6.0f ms, controller %6.0f ms (%s first)\n", round, b, c,
                controllerFirst ? "controller" : "bare");
  }
  const double bareMedian = median(bare);
  const double controllerMedian = median(controller);
  std::printf("join to first decoded sample at the peer, medians of %d rounds:\n", rounds);
  std::printf("  bare client core (anchor): %6.0f ms\n", bareMedian);
  std::printf("  room controller:           %6.0f ms  (%.2fx the anchor)\n", controllerMedian,
              controllerMedian / bareMedian);
  std::printf("load after: %s\n", qPrintable(loadAverage()));
  return 0;
}

}  // namespace
}  // namespace ravok::callmedia::test

int main(int argc, char* argv[]) {
  // Its peers, and those of the SFU it may start, keep to loopback as the tests' do.
  qputenv("RAVOK_ICE_LOOPBACK_ONLY", "1");
  QCoreApplication app(argc, argv);
  const int rounds = app.arguments().value(1).toInt();
  return ravok::callmedia::test::run(rounds > 0 ? rounds : 10);
}
