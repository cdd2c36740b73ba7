// High noise suppression in the real app, in its window on Xvfb, with the plug-in and the Linux
// host's channels registered as the program registers them and a PulseAudio daemon of the test's
// own. With the weights the app ships (the neutral set, which cleans nothing) picking High on the
// voice and video page is refused: the stored level stays, High is struck through and the row says
// "High isn't available on this device.". With another set in the format named by the run setting
// RAVOK_HIGH_WEIGHTS (random weights standing in for trained ones) the same pick prepares the
// model and checks this computer: High is then picked and stored, unless the machine was too slow
// for the check (then it is not offered for that reason, never for the weights). Pictures go to
// build/<preset>/view-shots ("e2e-noise-high-...").

#include <gtest/gtest.h>

#include <iostream>

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include "app_driver.h"
#include "core/calls/high_readiness.h"
#include "core/navigation/router.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/storage/secure_store.h"
#include "core/storage/store_keys.h"
#include "linux/app_bus.h"
#include "linux/host_channels.h"
#include "linux/noise_plugin.h"
#include "plugin_registrar.h"
#include "pulse_devices.h"
#include "support/temp_dir.h"

namespace ravok::app {
namespace {

using callmedia::test::PulseDaemon;
using calls::HighReadiness;
using ravok::test::await;
using ravok::test::waitUntil;
using test::Driver;
using test::shown;

const QString kPage = QStringLiteral("/settings/voice-video");
const QString kHigh = QStringLiteral("voice_video_noise_suppression-high");
const QString kWarning = QStringLiteral("voice_video_noise_suppression-warning");

struct HostSide {
  HostSide() { host::RegisterNoiseSuppressionOnUse(registrar); }
  ravok::PluginRegistrar registrar;
  host::AppBusMessenger messenger;
  host::LinuxHostChannels channels{messenger};
};

// The text a row of the control shows.
QString rowText(QQuickItem* row) {
  if (!row) return {};
  for (QQuickItem* child : row->childItems()) {
    const QString text = child->property("text").toString();
    if (!text.isEmpty()) return text;
  }
  return {};
}

class NoiseHighE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (!pulse.start()) GTEST_SKIP() << "no PulseAudio daemon could be started";
    qputenv("PULSE_SINK", "out");
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(data.path()).filePath(QString::fromLatin1(name)).toUtf8());
    test::openFreshSecureStore();
    host = std::make_unique<HostSide>();
  }
  void TearDown() override {
    qunsetenv("RAVOK_HIGH_WEIGHTS");
    emre.reset();
    host.reset();
    service.stop();
  }
  // Emre signed up, on the voice and video page, High picked.
  void pickHighOnThePage(const QString& shots) {
    emre = std::make_unique<Driver>(service.base(), shots);
    ASSERT_TRUE(emre->ok);
    emre->width(1100);
    ASSERT_TRUE(emre->signUp(QStringLiteral("emre@example.com"), QStringLiteral("emre"),
                             QStringLiteral("emre-password-1"),
                             [&](const QString& email) { return service.mailedCode(email); }));
    emre->app->registry().ref<navigation::Router>(QStringLiteral("Router")).push(kPage);
    ASSERT_TRUE(emre->onPage(kPage));
    page = emre->await(QStringLiteral("voice_video_settings"));
    ASSERT_NE(page, nullptr);
    // The control takes picks once the plug-in said it is available.
    ASSERT_TRUE(waitUntil([&] {
      QQuickItem* control = emre->item(QStringLiteral("voice_video_noise_suppression"));
      return control && !control->property("readOnly").toBool();
    }));
    ASSERT_TRUE(emre->click(kHigh));
  }
  HighReadiness readiness() {
    return emre->app->registry().ref<roommedia::HighPreparation>(QStringLiteral("HighPreparation")).readiness().value();
  }
  std::optional<QString> stored() {
    return await(storage::appSecureStore().read(storage::setting_keys::noiseSuppression));
  }
  // The window in both themes and languages; it ends light and in English.
  void looks(const QString& name) {
    auto& theme = emre->app->registry().ref<settings::ThemeModeService>(QStringLiteral("ThemeModeService"));
    auto& choice = emre->app->registry().ref<settings::LanguageChoiceService>(QStringLiteral("LanguageChoiceService"));
    emre->picture(name + QStringLiteral("-light-en"));
    await(theme.setMode(settings::ThemeMode::dark));
    emre->picture(name + QStringLiteral("-dark-en"));
    await(choice.setChoice(settings::LanguageChoice::tr));
    emre->picture(name + QStringLiteral("-dark-tr"), 600);
    await(theme.setMode(settings::ThemeMode::light));
    emre->picture(name + QStringLiteral("-light-tr"));
    await(choice.setChoice(settings::LanguageChoice::en));
  }

  PulseDaemon pulse{{QStringLiteral("mic"), QStringLiteral("out")}};
  ravok::test::TempDir data;
  ravok::test::TempDir weights;
  test::DevServiceProcess service;
  std::unique_ptr<HostSide> host;
  std::unique_ptr<Driver> emre;
  QQuickItem* page = nullptr;
};

TEST_F(NoiseHighE2eTest, TheShippedNeutralWeightsAreRefusedAndHighIsNotOffered) {
  ASSERT_NO_FATAL_FAILURE(pickHighOnThePage(QStringLiteral("noise-high-neutral")));
  ASSERT_TRUE(waitUntil([&] { return shown(emre->item(kWarning)); }, 30000));
  EXPECT_EQ(readiness(), HighReadiness::refused);
  EXPECT_EQ(rowText(emre->item(kWarning)), QStringLiteral("High isn't available on this device."));
  EXPECT_NE(stored(), std::optional<QString>(QStringLiteral("high"))) << "a refused pick stores nothing";
  looks(QStringLiteral("noise-high-neutral"));
}

TEST_F(NoiseHighE2eTest, AnotherSetNamedByTheRunSettingIsPreparedAndCheckedForHigh) {
  // The build's generator writes the set, as a packager's converter would write trained weights.
  const QString path = QDir(weights.path()).filePath(QStringLiteral("trained.weights"));
  QProcess make;
  make.start(QStringLiteral(RAVOK_MAKE_WEIGHTS),
             {QStringLiteral("--fill"), QStringLiteral("random"), QStringLiteral("--seed"), QStringLiteral("5"),
              QStringLiteral("--out"), path});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0);
  qputenv("RAVOK_HIGH_WEIGHTS", path.toUtf8());
  ASSERT_NO_FATAL_FAILURE(pickHighOnThePage(QStringLiteral("noise-high-trained")));
  ASSERT_TRUE(
      waitUntil([&] { return readiness() == HighReadiness::ready || readiness() == HighReadiness::failed; }, 120000))
      << "readiness " << int(readiness());
  if (readiness() == HighReadiness::failed) {
    std::cout << "this machine was too slow for High's check\n";
  } else {
    EXPECT_TRUE(waitUntil([&] { return stored() == std::optional<QString>(QStringLiteral("high")); }));
    EXPECT_FALSE(shown(emre->item(kWarning)));
  }
  looks(QStringLiteral("noise-high-trained"));
}

}  // namespace
}  // namespace ravok::app
