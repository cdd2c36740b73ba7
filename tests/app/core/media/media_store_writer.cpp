// A child process for the media store's crash test: saves files one after another into the media
// store under the folder given as its argument, until it is killed. Before each save it prints the
// storage key. Every file holds its uuid, then one repeated byte, so a reader can tell whole from cut.

#include <QCoreApplication>
#include <QUuid>
#include <cstdio>

#include "core/base/task.h"
#include "core/media/media_store.h"
#include "core/storage/app_database.h"
#include "support/fake_media_platform.h"

namespace {

using namespace ravok;

class NoKeys final : public storage::KeyMaterialStore {
 public:
  QCoro::Task<void> deleteKey(QString) override { co_return; }
};

QCoro::Task<void> saveForever(media::MediaStore& store) {
  for (int i = 0;; ++i) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QByteArray bytes(3 << 20, char(i % 251));
    bytes.replace(0, 36, uuid.toLatin1());
    std::printf("saving dm/%s\n", qPrintable(uuid));
    std::fflush(stdout);
    co_await store.save(bytes, std::nullopt, QStringLiteral("f.bin"),
                        media::MediaOwner::direct(QStringLiteral("c"), QString::number(i)), "dm/" + uuid);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString folder = app.arguments().value(1);
  storage::AppDatabase::Setup setup;
  setup.folders.applicationSupport = folder + "/support";
  setup.folders.documents = folder + "/docs";
  setup.keys = std::make_shared<NoKeys>();
  setup.emptying = std::make_shared<storage::DiskFolderEmptying>();
  setup.media = std::make_shared<storage::DesktopMediaPlatformHooks>(QString(), folder + "/support");
  storage::AppDatabase database(setup);
  test::FakeMediaPlatform platform(folder + "/support/media");
  media::MediaStore store(database, platform);
  runDetached(QStringLiteral("saving"), saveForever(store));
  return app.exec();
}
