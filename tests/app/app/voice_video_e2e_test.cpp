// The voice and video page in the real app, in its window on Xvfb, over the real media engine: a
// PulseAudio daemon of the test's own (null sinks "mic" and "out": a tone played into "mic" is a
// microphone at its monitor) and the test-pattern camera that stands in where no camera is. The
// plug-in and the Linux host's channels are registered as the program registers them, so the X11
// key watcher is the global shortcut's host. Ayşe picks the microphone and the speaker from their
// lists, the tone moves the level line while the microphone test runs (which stops once the page is
// out of sight: under another page, or in the settings workspace left for Chats), "Test video" draws the
// pattern camera's frames; in the mute row she records Ctrl+Shift+U, typed through the X server (xdotool's XTest
// presses, with X keycodes as a keyboard sends them), and F8 as the push-to-talk
// shortcut; an Escape typed while recording cancels it and leaves the page where it is. The app,
// started again over the same folder, finds both shortcuts stored and names them. Pictures go to
// build/<preset>/view-shots ("e2e-voice-video-...").

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include "app_driver.h"
#include "core/navigation/router.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/storage/secure_store.h"
#include "core/storage/store_keys.h"
#include "features/settings/shortcut_controls.h"
#include "features/settings/voice_video_settings.h"
#include "linux/app_bus.h"
#include "linux/host_channels.h"
#include "linux/noise_plugin.h"
#include "plugin_registrar.h"
#include "pulse_devices.h"
#include "support/temp_dir.h"

namespace ravok::app {
namespace {

using callmedia::test::PulseDaemon;
using callmedia::test::PulsePipeline;
using ravok::test::await;
using ravok::test::waitUntil;
using settings_screens::VoiceVideoSettingsModel;
using test::Driver;
using test::shown;

const QString kPage = QStringLiteral("/settings/voice-video");

// The plug-in and the host's channels, registered as the program registers them.
struct HostSide {
  HostSide() { host::RegisterNoiseSuppressionOnUse(registrar); }
  ravok::PluginRegistrar registrar;
  host::AppBusMessenger messenger;
  host::LinuxHostChannels channels{messenger};
};

// Keys pressed and let go through the X server (XTest), into the window that has the keyboard.
bool typeThroughX(const QString& keys) {
  QProcess xdotool;
  xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
  xdotool.start(QStringLiteral("xdotool"),
                {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), keys});
  if (!xdotool.waitForStarted(5000)) return false;
  // The app is in this process: its events must keep flowing while xdotool types.
  if (!waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 30000)) return false;
  return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// The id of the device a field's list ticks (0 microphones, 1 speakers); empty for none.
QString tickedIn(const VoiceVideoSettingsModel& model, int kind) {
  for (const QVariant& row : model.rowsOf(kind)) {
    if (row.toMap().value(QStringLiteral("ticked")).toBool()) return row.toMap().value(QStringLiteral("id")).toString();
  }
  return {};
}

class VoiceVideoE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    for (const char* tool : {"pulseaudio", "xdotool"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "no " << tool;
    }
    ASSERT_TRUE(pulse.start());
    qputenv("PULSE_SINK", "out");
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(data.path()).filePath(QString::fromLatin1(name)).toUtf8());
    test::openFreshSecureStore();
    host = std::make_unique<HostSide>();
  }
  void TearDown() override {
    tone.reset();
    ayse.reset();
    host.reset();
    service.stop();
  }

  void open() {
    ayse = std::make_unique<Driver>(service.base(), QStringLiteral("voice-video"));
    ASSERT_TRUE(ayse->ok);
    ayse->width(1100);
    // The X server's keys go to the window that has its keyboard.
    ayse->app->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ayse->app->window()));
  }
  // The page over the settings, and its view model.
  VoiceVideoSettingsModel* openPage() {
    ayse->app->registry().ref<navigation::Router>(QStringLiteral("Router")).push(kPage);
    if (!ayse->onPage(kPage)) return nullptr;
    QQuickItem* body = ayse->await(QStringLiteral("voice_video_settings"));
    page = body;
    return body ? qobject_cast<VoiceVideoSettingsModel*>(body->property("viewModel").value<QObject*>()) : nullptr;
  }
  // Scrolls the page until the control stands in its upper third, as a user would before using it.
  bool reveal(const QString& name) {
    QQuickItem* target = ayse->await(name);
    auto* content = page ? page->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!target || !content) return false;
    const qreal most = std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
    const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
    page->setProperty("contentY", std::clamp<qreal>(y - page->height() / 3, 0, most));
    QTest::qWait(100);
    return true;
  }
  bool use(const QString& name) { return reveal(name) && ayse->click(name); }
  std::optional<QString> stored(const QString& key) { return await(storage::appSecureStore().read(key)); }
  // The page in the light and dark theme, in English and Turkish; it ends light and in English.
  void looks(const QString& name) {
    auto& theme = ayse->app->registry().ref<settings::ThemeModeService>(QStringLiteral("ThemeModeService"));
    auto& choice = ayse->app->registry().ref<settings::LanguageChoiceService>(QStringLiteral("LanguageChoiceService"));
    auto& language = ayse->app->registry().ref<settings::EffectiveLanguage>(QStringLiteral("EffectiveLanguage"));
    ayse->picture(name + QStringLiteral("-light-en"));
    await(theme.setMode(settings::ThemeMode::dark));
    ayse->picture(name + QStringLiteral("-dark-en"));
    await(choice.setChoice(settings::LanguageChoice::tr));
    EXPECT_TRUE(waitUntil([&] { return language.locale() == QLatin1String("tr"); }));
    ayse->picture(name + QStringLiteral("-dark-tr"), 600);
    await(theme.setMode(settings::ThemeMode::light));
    ayse->picture(name + QStringLiteral("-light-tr"));
    await(choice.setChoice(settings::LanguageChoice::en));
    EXPECT_TRUE(waitUntil([&] { return language.locale() == QLatin1String("en"); }));
  }

  PulseDaemon pulse{{QStringLiteral("mic"), QStringLiteral("out")}};
  ravok::test::TempDir data;
  test::DevServiceProcess service;
  std::unique_ptr<HostSide> host;
  std::unique_ptr<Driver> ayse;
  std::unique_ptr<PulsePipeline> tone;
  QQuickItem* page = nullptr;
};

TEST_F(VoiceVideoE2eTest, DevicesTestsAndShortcutsTypedThroughTheXServerOutliveARestart) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                           QStringLiteral("ayse-password-1"),
                           [&](const QString& email) { return service.mailedCode(email); }));
  VoiceVideoSettingsModel* model = openPage();
  ASSERT_NE(model, nullptr);

  // The fields list PulseAudio's devices (never its "default") and the pattern for a camera.
  ASSERT_TRUE(waitUntil([&] { return model->microphoneField()[QStringLiteral("opens")].toBool(); }, 30000));
  ASSERT_TRUE(use(QStringLiteral("voice_video_microphone_field")));
  ASSERT_NE(ayse->await(QStringLiteral("microphone_row_mic.monitor")), nullptr);
  EXPECT_NE(ayse->item(QStringLiteral("microphone_row_out.monitor")), nullptr);
  EXPECT_EQ(ayse->item(QStringLiteral("microphone_row_default")), nullptr);
  ayse->picture(QStringLiteral("microphones"));
  ASSERT_TRUE(ayse->click(QStringLiteral("microphone_row_mic.monitor")));
  EXPECT_TRUE(
      waitUntil([&] { return stored(storage::setting_keys::chosenMicrophone) == QStringLiteral("mic.monitor"); }));
  ASSERT_TRUE(use(QStringLiteral("voice_video_speaker_field")));
  ASSERT_NE(ayse->await(QStringLiteral("speaker_row_mic")), nullptr);
  ASSERT_TRUE(ayse->click(QStringLiteral("speaker_row_out")));
  EXPECT_TRUE(waitUntil([&] { return stored(storage::setting_keys::chosenSpeaker) == QStringLiteral("out"); }));
  EXPECT_TRUE(
      waitUntil([&] { return model->cameraField()[QStringLiteral("text")] == QStringLiteral("Test pattern"); }));

  // A tone at the chosen microphone moves the level line while the test runs; stopped, it empties.
  // Noise suppression off: it would take a steady tone for noise.
  ASSERT_TRUE(use(QStringLiteral("voice_video_noise_suppression-off")));
  EXPECT_TRUE(waitUntil([&] { return stored(storage::setting_keys::noiseSuppression) == QStringLiteral("off"); }));
  tone = PulsePipeline::playTone("mic", 0.3);
  ASSERT_TRUE(use(QStringLiteral("voice_video_test_microphone_button")));
  EXPECT_TRUE(waitUntil([&] { return model->micLevel()->shownLevel() > 0.2; }, 30000))
      << "level " << model->micLevel()->shownLevel();
  QQuickItem* fill = ayse->item(QStringLiteral("mic-level-fill"));
  ASSERT_NE(fill, nullptr);
  EXPECT_GT(fill->width(), 0);
  ayse->picture(QStringLiteral("microphone-test"));
  ASSERT_TRUE(ayse->click(QStringLiteral("voice_video_test_microphone_button")));
  EXPECT_TRUE(waitUntil([&] { return !model->testRunning() && model->micLevel()->shownLevel() == 0; }, 15000));
  tone.reset();

  // Out of sight, the microphone test stops: under a page stacked over this one, and in the
  // settings workspace once the user goes to Chats (the hidden settings branch keeps its body).
  auto& router = ayse->app->registry().ref<navigation::Router>(QStringLiteral("Router"));
  ASSERT_TRUE(use(QStringLiteral("voice_video_test_microphone_button")));
  ASSERT_TRUE(waitUntil([&] { return model->testRunning(); }, 30000))
      << model->testWarning().toStdString() << model->testMicrophoneWord().toStdString();
  router.push(QStringLiteral("/settings/about"));
  ASSERT_TRUE(ayse->onPage(QStringLiteral("/settings/about")));
  EXPECT_TRUE(waitUntil([&] { return !model->testRunning(); })) << "covered by another page";
  router.pop();
  ASSERT_TRUE(ayse->onPage(kPage));
  router.pop();
  ASSERT_TRUE(ayse->onPage(QStringLiteral("/home")));
  page = nullptr;
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-settings")));
  ASSERT_TRUE(ayse->click(QStringLiteral("settings_voice_video_row")));
  page = ayse->await(QStringLiteral("voice_video_settings"));
  ASSERT_NE(page, nullptr);
  auto* body = qobject_cast<VoiceVideoSettingsModel*>(page->property("viewModel").value<QObject*>());
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(use(QStringLiteral("voice_video_test_microphone_button")));
  ASSERT_TRUE(waitUntil([&] { return body->testRunning(); }, 30000))
      << body->testWarning().toStdString() << body->testMicrophoneWord().toStdString();
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-chats")));
  EXPECT_TRUE(waitUntil([&] { return !body->testRunning(); })) << "left for Chats";
  ayse->picture(QStringLiteral("left-for-chats"));
  // Back on the page over the shell for the rest.
  model = openPage();
  ASSERT_NE(model, nullptr);

  // "Test video" opens the pattern camera's track and draws its frames in the box (a track that
  // no room sends): the moving ball's white shows on the black, looked for above the box's "Stop"
  // button; "Stop" closes it.
  ASSERT_TRUE(use(QStringLiteral("voice_video_test_button")));
  EXPECT_TRUE(waitUntil([&] { return model->previewOpen() && model->hasPicture(); }, 30000))
      << model->cameraRefusal().toStdString();
  QQuickItem* preview = ayse->item(QStringLiteral("voice_video_preview_picture"));
  EXPECT_TRUE(shown(preview));
  EXPECT_TRUE(model->cameraRefusal().isEmpty());
  const auto drawsFrames = [&] {
    if (!preview) return false;
    const QImage shot = ayse->app->window()->grabWindow();
    const double ratio = shot.devicePixelRatio();
    const QRectF box = preview->mapRectToScene(preview->boundingRect());
    const QRect pixels =
        QRect(int(box.x() * ratio), int(box.y() * ratio), int(box.width() * ratio), int(box.height() * ratio * 0.6))
            .intersected(shot.rect());
    int white = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); y += 2) {
      for (int x = pixels.left(); x <= pixels.right(); x += 2) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 240 && c.green() > 240 && c.blue() > 240) ++white;
      }
    }
    return white >= 20;
  };
  EXPECT_TRUE(waitUntil(drawsFrames, 30000)) << "the preview stayed black";
  ayse->picture(QStringLiteral("preview"), 600);
  ASSERT_TRUE(ayse->click(QStringLiteral("voice_video_test_button")));
  EXPECT_TRUE(waitUntil([&] { return !model->previewOpen(); }));

  // The mute row takes Ctrl+Shift+U as the X server sends it; the X11 watcher makes it global.
  ASSERT_TRUE(use(QStringLiteral("voice_video_mute_change")));
  ASSERT_TRUE(model->muteRow()->recording());
  ayse->picture(QStringLiteral("recording"));
  ASSERT_TRUE(typeThroughX(QStringLiteral("ctrl+shift+u")));
  EXPECT_TRUE(waitUntil([&] { return model->muteRow()->shortcutText() == QStringLiteral("Ctrl+Shift+U"); }))
      << model->muteRow()->shortcutText().toStdString() << " / " << model->muteRow()->refusalLine().toStdString();
  EXPECT_FALSE(model->muteRow()->recording());
  EXPECT_TRUE(model->muteRow()->resetShown());
  EXPECT_EQ(model->muteRow()->scopeLine(), QStringLiteral("Also works in other apps"));
  EXPECT_TRUE(waitUntil([&] {
    return stored(storage::setting_keys::toggleShortcuts) ==
           QStringLiteral(R"({"mute":{"kind":"key","usage":458776,"modifiers":["control","shift"],"label":"U"}})");
  })) << stored(storage::setting_keys::toggleShortcuts).value_or(QStringLiteral("none")).toStdString();

  // An Escape typed while recording cancels the recording alone: the page stays.
  ASSERT_TRUE(use(QStringLiteral("voice_video_deafen_change")));
  ASSERT_TRUE(model->deafenRow()->recording());
  ASSERT_TRUE(typeThroughX(QStringLiteral("Escape")));
  EXPECT_TRUE(waitUntil([&] { return !model->deafenRow()->recording(); }));
  EXPECT_EQ(model->deafenRow()->shortcutText(), QStringLiteral("Ctrl+Shift+D"));
  QTest::qWait(300);
  EXPECT_TRUE(shown(ayse->item(QStringLiteral("page:") + kPage))) << "the Escape reached no page";

  // Push to talk with no shortcut yet records one: F8 alone.
  ASSERT_TRUE(use(QStringLiteral("voice_video_input_mode-pushToTalk")));
  ASSERT_TRUE(model->pushToTalk()->recording());
  ASSERT_TRUE(typeThroughX(QStringLiteral("F8")));
  EXPECT_TRUE(waitUntil([&] { return model->pushToTalk()->shortcutText() == QStringLiteral("F8"); }))
      << model->pushToTalk()->shortcutText().toStdString();
  EXPECT_TRUE(waitUntil([&] {
    return stored(storage::setting_keys::pushToTalk) ==
           QStringLiteral(R"({"mode":"pushToTalk","shortcut":{"kind":"key","usage":458817,"label":"F8"}})");
  })) << stored(storage::setting_keys::pushToTalk).value_or(QStringLiteral("none")).toStdString();
  ASSERT_TRUE(reveal(QStringLiteral("voice_video_mute_shortcut")));
  looks(QStringLiteral("recorded"));

  // Started again over the same folder, the app finds both shortcuts and names them.
  await(storage::secureStorageIdle());
  page = nullptr;
  ayse.reset();
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(ayse->onPage(QStringLiteral("/home")));
  model = openPage();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->muteRow()->shortcutText(), QStringLiteral("Ctrl+Shift+U"));
  EXPECT_TRUE(model->muteRow()->resetShown());
  EXPECT_EQ(model->deafenRow()->shortcutText(), QStringLiteral("Ctrl+Shift+D"));
  EXPECT_EQ(model->pushToTalk()->shortcutText(), QStringLiteral("F8"));
  EXPECT_TRUE(model->pushToTalk()->fieldShown()) << "push to talk is the chosen mode";
  // Each list of devices is read in its own time.
  EXPECT_TRUE(waitUntil([&] { return tickedIn(*model, 0) == QStringLiteral("mic.monitor"); }));
  EXPECT_TRUE(waitUntil([&] { return tickedIn(*model, 1) == QStringLiteral("out"); }))
      << tickedIn(*model, 1).toStdString();
  ASSERT_TRUE(reveal(QStringLiteral("voice_video_mute_shortcut")));
  ayse->picture(QStringLiteral("restarted"));
}

}  // namespace
}  // namespace ravok::app
