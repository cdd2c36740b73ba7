// A process that quits the way the app does, through the tray's quit, while a secure-store write is
// still on its way: "write done" must be printed before the process ends, and it must end with 0.

#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

#include "core/base/task.h"
#include "core/settings/language.h"
#include "core/storage/secure_store.h"
#include "core/tray/app_tray.h"
#include "core/tray/tray_prefs.h"
#include "support/fake_window_manager.h"

using namespace ravok;

namespace {

// A store whose writes take 300 ms.
class SlowStore final : public storage::SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
  QCoro::Task<void> write(QString, QString) override { co_await Clock::system().delay(Millis(300)); }
  QCoro::Task<void> remove(QString) override { co_return; }
};

QCoro::Task<void> writeAndTell() {
  co_await storage::appSecureStore().write(QStringLiteral("pending"), QStringLiteral("value"));
  std::puts("write done");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  storage::SecureStorePlatform::setInstance(std::make_shared<SlowStore>());
  storage::installSecureStorageQueue();

  test::FakeWindowManager window;
  tray::TrayPrefs prefs(storage::appSecureStore());
  settings::LanguageChoiceService choice(storage::appSecureStore());
  settings::LanguageWriteThrough writeThrough;
  settings::EffectiveLanguage language(choice, writeThrough);
  tray::AppTrayServices services;
  services.prefs = &prefs;
  services.language = &language;
  services.window = &window;
  auto tray = tray::appTray(std::move(services));

  runDetached(QStringLiteral("pending write"), writeAndTell());
  QTimer::singleShot(0, [&] { runDetached(QStringLiteral("quit"), tray->appQuit().quit()); });
  return application.exec();
}
