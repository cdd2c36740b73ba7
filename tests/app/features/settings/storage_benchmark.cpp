// Storage over 10,000 stored files: from the ask to the first frame, the settings body (the media
// store's listing, the split into files the service still holds and only copies, the rows, the
// view) beside, in the same run and the same window, the bare listing (`allFiles`) shown as a plain
// ListView of one text per row. Prints both times (medians of the runs) and their ratio, which
// should stay at or below 1.5. Run by hand under Xvfb (`xvfb-run -a settings_storage_benchmark
// [rows] [runs]`), best in Release; not run by CTest.
#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cstdio>

#include "core/media/media_file_queries.h"
#include "core/media/media_store.h"
#include "features/settings/storage_view_model.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/database_fixture.h"
#include "support/fake_media_platform.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "support/view_stage.h"

using namespace ravok;

namespace {

const char* kBody = R"(
import QtQuick
import Ravok.Design
import Ravok.Features.Settings
Rectangle {
    required property StorageSettingsModel viewModel
    color: AppTheme.colors.canvas
    StorageSettingsBody { anchors.fill: parent; viewModel: parent.viewModel }
}
)";

const char* kPlain = R"(
import QtQuick
import Ravok.Design
Rectangle {
    required property var rows
    color: AppTheme.colors.canvas
    ListView {
        anchors.fill: parent
        model: parent.rows
        delegate: Text { required property var modelData; text: modelData; height: 56; font.pixelSize: 15 }
    }
}
)";

// Puts the benchmark's real store behind the interface the settings model lists through, so the
// model's listing and the bare `allFiles` baseline read the same rows from the same database. It
// keeps a reference, so the store must outlive it.
class StoreMedia final : public settings_screens::StoredMedia {
 public:
  explicit StoreMedia(media::MediaStore& store) : store_(store) {}
  QCoro::Task<std::vector<storage::MediaFile>> allFiles() override { return store_.allFiles(); }
  QCoro::Task<void> removeFile(storage::MediaFile row) override { return store_.removeFile(std::move(row)); }

 private:
  media::MediaStore& store_;
};

// Shows `item` in `window` and waits for the frame that draws it.
void showAndWait(QQuickWindow& window, QQuickItem* item) {
  bool swapped = false;
  // Hooked up before the item is attached, so the frame that first draws the item cannot be
  // missed.
  auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  item->setParentItem(window.contentItem());
  item->setSize(window.size());
  window.update();
  while (!swapped) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  // The handler writes to a local of this function. Left connected, the next frame of the reused
  // window would write to a variable that is gone.
  QObject::disconnect(connection);
}

// Takes the values by copy, so sorting leaves the caller's run order alone. Five values give index
// 2, the middle one; four also give index 2, the higher of the two in the middle. It needs at
// least one value, which the lower bound on `runs` in main provides.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Text that is no number reads as 0 and is raised to 1, as are negative numbers, so there is at
  // least one row and one run.
  const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
  ravok::test::ViewStage stage;
  design::QmlOverlayPresenter overlays(stage.clock);
  design::QmlOverlayPresenter::install(&overlays);

  ravok::test::TempDir dir;
  storage::AppDatabase database(storage::test::testDatabaseSetup(dir, stage.clock));
  ravok::test::FakeMediaPlatform platform(dir.filePath("media"));
  media::MediaStore store(database, platform, stage.clock);
  // The rows' times are counted from the stage's clock, the same one the model gets in its
  // environment, so "a week from now" means the same to both.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(stage.clock.nowMs(), Qt::UTC);
  auto fill = [count, now](storage::Connection& c) {
    // All rows go in within one transaction, which spares a commit per row when filling thousands.
    c.transaction([&](storage::Connection& t) {
      for (int i = 0; i < count; ++i) {
        // Every third file the service still holds for a week; the rest are only copies.
        const std::optional<QDateTime> expires =
            i % 3 == 0 ? std::optional<QDateTime>(now.addDays(7)) : std::optional<QDateTime>();
        // Row 7, for example, becomes "dm/00000007" and "photo-7.jpg" with 1259 bytes (1000 + 7 *
        // 37), dated 7 seconds before now and without an expiry, since 7 % 3 is 1. With 10,000
        // rows, 3,334 carry an expiry and each of the 50 "c" values gets 200 files.
        media::upsertMediaFile(
            t, storage::MediaFilesCompanion::insert(QStringLiteral("dm/%1").arg(i, 8, 10, QLatin1Char('0')),
                                                    QStringLiteral("photo-%1.jpg").arg(i), 1000 + i * 37,
                                                    QStringLiteral("c%1").arg(i % 50), QStringLiteral("m%1").arg(i),
                                                    now.addSecs(-i), std::nullopt, expires));
      }
    });
  };
  // Waits for the fill to end, so that no insert runs into the first timed listing.
  ravok::test::await(database.run(fill));
  StoreMedia stored(store);

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent body(&engine);
  // Both inline documents are compiled once, outside the timers. The runs measure creating the
  // objects and drawing them.
  body.setData(kBody, QUrl(QStringLiteral("qrc:/bench/StorageBench.qml")));
  QQmlComponent plain(&engine);
  plain.setData(kPlain, QUrl(QStringLiteral("qrc:/bench/PlainBench.qml")));
  if (body.isError() || plain.isError()) {
    std::fprintf(stderr, "%s%s\n", qPrintable(body.errorString()), qPrintable(plain.errorString()));
    return 1;
  }
  QQuickWindow window;
  window.resize(720, 800);
  window.show();

  settings_screens::SettingsEnv env{stage.clock, stage.translations, overlays, {}, [] { return false; }, nullptr};
  std::vector<double> ours, anchor, ourLists, anchorLists;
  // Each run times both sides one after the other, so a slow spell of the machine tends to weigh
  // on both rather than on one.
  for (int run = 0; run < runs; ++run) {
    {
      QElapsedTimer timer;
      timer.start();
      settings_screens::StorageSettingsModel model(env, stored);
      bool listed = false;
      // The connection comes after the constructor, so this counts on the model reporting its list
      // in a later turn of the event loop. A signal sent during construction would be missed and
      // the wait below would not end.
      QObject::connect(&model, &settings_screens::StorageSettingsModel::listed, [&] { listed = true; });
      while (!listed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      // The timer keeps running: this is a reading on the way, and the total taken after the frame
      // includes it.
      ourLists.push_back(double(timer.nsecsElapsed()) / 1e6);
      auto* item = qobject_cast<QQuickItem*>(
          body.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&model)}}));
      showAndWait(window, item);
      ours.push_back(double(timer.nsecsElapsed()) / 1e6);
      // The item is bound to the model, so it has to go before the model leaves this scope.
      // Deleting it also empties the window for the plain list.
      delete item;
    }
    {
      QElapsedTimer timer;
      timer.start();
      const std::vector<storage::MediaFile> files = ravok::test::await(store.allFiles());
      QStringList rows;
      rows.reserve(qsizetype(files.size()));
      // Copying the names into a string list counts as part of the plain side's listing time.
      for (const storage::MediaFile& file : files) rows << file.filename;
      anchorLists.push_back(double(timer.nsecsElapsed()) / 1e6);
      auto* item = qobject_cast<QQuickItem*>(plain.createWithInitialProperties({{QStringLiteral("rows"), rows}}));
      showAndWait(window, item);
      anchor.push_back(double(timer.nsecsElapsed()) / 1e6);
      delete item;
    }
  }
  // The ratio divides the two medians and is not a median of ratios per run: 30 ms against 20 ms
  // prints 1.50. It is only printed; the exit code stays 0 whatever it says.
  const double a = median(ours);
  const double b = median(anchor);
  std::printf(
      "rows %d, runs %d\nstorage body (list, split, first frame): %.1f ms (listed and split at %.1f ms)\n"
      "allFiles + plain ListView (first frame): %.1f ms (listed at %.1f ms)\nratio: %.2f\n",
      count, runs, a, median(ourLists), b, median(anchorLists), a / b);
  return 0;
}
