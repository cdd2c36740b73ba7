// Benchmark (run by hand, not by ctest): checking a 200 MB installer (its size and Ed25519 signature
// over the whole file) on the updater's worker, beside a plain read-and-verify in one thread, and the
// UI thread's longest stall meanwhile, measured by a 1 ms timer on it (target: under 16 ms), beside
// the same meter over an idle UI thread for as long (the machine's own share of the stalls).
//   core_update_benchmark [paired-runs] [megabytes]

#include <sodium.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "core/update/installer_check.h"
#include "support/paired_runs.h"
#include "support/stall_meter.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "update_keys.h"

using namespace ravok;
using namespace ravok::update;
using ravok::test::idleStallMs;
using ravok::test::pairedRuns;
using ravok::test::printFigure;
using ravok::test::StallMeter;

namespace {

// The least a program needs for the same check: read the file whole, verify once.
double plainSeconds(const QString& path, const FeedItem& item, const QByteArray& publicKey) {
  QElapsedTimer timer;
  timer.start();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open the installer");
  const QByteArray bytes = file.readAll();
  const QByteArray signature = QByteArray::fromBase64(item.edSignature.toLatin1());
  const int rc =
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                  reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()),
                                  reinterpret_cast<const unsigned char*>(publicKey.constData()));
  if (rc != 0) throw std::runtime_error("the plain check refused the installer");
  return double(timer.nsecsElapsed()) / 1e9;
}

struct Check {
  double seconds = 0;
  double longestStallMs = 0;
};

Check ourCheck(const QString& path, const FeedItem& item, const QString& key) {
  StallMeter meter;
  QElapsedTimer timer;
  timer.start();
  const bool verified = test::await(installerVerifies(path, item, key), 600'000);
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  if (!verified) throw std::runtime_error("the installer check refused the installer");
  return {seconds, meter.longestMs()};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const qint64 megabytes = argc > 2 ? std::atoll(argv[2]) : 200;

  test::TempDir dir;
  const test::ReleaseKeys keys;
  const QByteArray installer = crypto::randomBytes(std::size_t(megabytes * 1'000'000));
  const QString path = dir.filePath(QStringLiteral("setup-1.3.0.exe"));
  {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(installer) != installer.size()) return 1;
  }
  const FeedItem item{"1.3.0", "130", "https://dl.example/setup.exe", installer.size(), keys.sign(installer)};
  const QByteArray publicKey = QByteArray::fromBase64(keys.publicKey.toLatin1());

  std::vector<double> stalls, idleStalls;
  const auto figure = pairedRuns(
      runs, [&] { return plainSeconds(path, item, publicKey); },
      [&] {
        const Check check = ourCheck(path, item, keys.publicKey);
        stalls.push_back(check.longestStallMs);
        idleStalls.push_back(idleStallMs(check.seconds));
        return check.seconds;
      });
  char what[128];
  std::snprintf(what, sizeof what, "check a %lld MB installer on the worker (s, x plain read and verify)",
                static_cast<long long>(megabytes));
  printFigure(what, figure, "s");
  std::printf("stalls (ms):");
  for (std::size_t i = 0; i < stalls.size(); ++i) std::printf(" %.1f/%.1f", stalls[i], idleStalls[i]);
  std::printf(" (checking/idle)\n");
  std::printf(
      "longest UI-thread stall while checking: %.2f ms, median of runs %.2f ms (target < 16 ms); "
      "an idle UI thread as long: longest %.2f ms, median %.2f ms\n",
      *std::max_element(stalls.begin(), stalls.end()), test::medianOf(stalls),
      *std::max_element(idleStalls.begin(), idleStalls.end()), test::medianOf(idleStalls));
  return 0;
}
