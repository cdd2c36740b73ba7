// Benchmark (run by hand, not by ctest): a 4000 × 3000 photo from its file to the avatar's upload
// bytes through the cropper (decoded through the bounded reader on a worker, the centred square cut
// and encoded as the avatar JPEG on a worker), beside the least a plain program does for it (one
// QImage read, one smooth scale to 512 pixels, one JPEG write) in turn, run after run; and the UI
// thread's longest stall while the cropper works, beside the same meter over an idle UI thread for
// as long. Build it in Release (the bench preset).
//   picture_benchmark [paired-runs]

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <cstdio>

#include "features/people/avatar_cropper.h"
#include "support/fake_overlay_presenter.h"
#include "support/paired_runs.h"
#include "support/stall_meter.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

using namespace ravok;
using ravok::test::idleStallMs;
using ravok::test::pairedRuns;
using ravok::test::printFigure;
using ravok::test::StallMeter;

namespace {

// A photo-like picture: smooth light with grain, so that JPEG has real work at every step.
QString writePhoto(const QString& path) {
  QImage image(4000, 3000, QImage::Format_RGB32);
  QRandomGenerator noise(7);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grain = int(noise.bounded(24));
      line[x] = qRgb((x * 200 / 4000 + grain) % 256, (y * 180 / 3000 + grain) % 256, (90 + (x ^ y) % 60 + grain) % 256);
    }
  }
  if (!image.save(path, "JPEG", 90)) throw std::runtime_error("cannot write the photo");
  return path;
}

double plainSeconds(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  QImageReader reader(path);
  const QImage image = reader.read();
  const QImage scaled = image.scaled(512, 512, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  if (image.isNull() || !scaled.save(&out, "JPEG", 85)) throw std::runtime_error("the plain program failed");
  return double(timer.nsecsElapsed()) / 1e9;
}

struct Run {
  double seconds = 0;
  double longestStallMs = 0;
  qsizetype bytes = 0;
};

Run oursOnce(people::PeopleEnv env, const QString& path) {
  StallMeter meter;
  QElapsedTimer timer;
  timer.start();
  people::AvatarCropperModel cropper(env, media::PickedFile::onDisk(path), true);
  QByteArray jpeg;
  QObject::connect(&cropper, &people::AvatarCropperModel::closeRequested,
                   [&jpeg](const QVariant& value) { jpeg = value.toByteArray(); });
  cropper.layout(320);
  if (!test::waitUntil([&] { return cropper.phase() == 1; }, 60'000)) throw std::runtime_error("not decoded");
  cropper.use();
  if (!test::waitUntil([&] { return !jpeg.isEmpty(); }, 60'000)) throw std::runtime_error("not encoded");
  return {double(timer.nsecsElapsed()) / 1e9, meter.longestMs(), jpeg.size()};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;

  test::TempDir dir;
  const QString path = writePhoto(dir.filePath(QStringLiteral("photo.jpg")));
  l10n::Translations translations;
  translations.install(QStringLiteral("en"));
  test::FakeOverlayPresenter overlays;
  const people::PeopleEnv env{Clock::system(), translations, overlays, [] { return true; }};

  std::vector<double> stalls, idleStalls;
  qsizetype bytes = 0;
  const auto figure = pairedRuns(
      runs, [&] { return plainSeconds(path); },
      [&] {
        const Run run = oursOnce(env, path);
        stalls.push_back(run.longestStallMs);
        idleStalls.push_back(idleStallMs(run.seconds));
        bytes = run.bytes;
        return run.seconds;
      });
  printFigure("4000x3000 photo to avatar bytes (s, x read+scale+write)", figure, "s");
  std::printf("avatar JPEG: %lld bytes\n", static_cast<long long>(bytes));
  std::printf("stalls (ms):");
  for (std::size_t i = 0; i < stalls.size(); ++i) std::printf(" %.1f/%.1f", stalls[i], idleStalls[i]);
  std::printf(" (cropping/idle)\n");
  std::printf(
      "longest UI-thread stall while cropping: %.2f ms, median %.2f ms; an idle UI thread as long: "
      "longest %.2f ms, median %.2f ms\n",
      *std::max_element(stalls.begin(), stalls.end()), test::medianOf(stalls),
      *std::max_element(idleStalls.begin(), idleStalls.end()), test::medianOf(idleStalls));
  return 0;
}
