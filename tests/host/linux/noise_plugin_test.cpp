// The noise-suppression plug-in opened on its channel's first call: nothing of it is mapped until
// then; the first call is answered by the plug-in itself, which keeps the channel; a library that
// cannot be opened leaves a missing plug-in for that call and every later one.

#include <gtest/gtest.h>

#include <QFile>

#include "linux/noise_plugin.h"
#include "plugin_registrar.h"
#include "support/task_helpers.h"

namespace ravok::host {
namespace {

const QString kChannel = QStringLiteral("ravok_noise_suppression");

bool mapped(const QString& file) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(file.toLocal8Bit());
}

TEST(NoisePluginOnUse, TheFirstCallOpensThePluginWhichAnswersItAndKeepsTheChannel) {
  ChannelMessenger bus;
  PluginRegistrar registrar(&bus);
  RegisterNoiseSuppressionOnUse(registrar, QStringLiteral(RAVOK_NOISE_PLUGIN));
  EXPECT_TRUE(bus.hasHandler(kChannel, ChannelSide::Native));
  EXPECT_FALSE(mapped(QString::fromLatin1(kNoisePluginLibrary))) << "nothing is opened before a call";

  MethodChannel app(kChannel, ChannelSide::App, &bus);
  // The plug-in's own answer: a level name for the running level, which only it knows.
  const QVariant running = ravok::test::await(app.invokeMethod(QStringLiteral("running")));
  EXPECT_EQ(running.toMap().value(QStringLiteral("level")).toString(), QStringLiteral("off"));
  EXPECT_TRUE(mapped(QString::fromLatin1(kNoisePluginLibrary)));
  EXPECT_EQ(registrar.pluginCount(), 1u);

  // Later calls reach the plug-in without registering it again.
  EXPECT_TRUE(ravok::test::await(app.invokeMethod(QStringLiteral("isAvailable"))).canConvert<bool>());
  EXPECT_EQ(registrar.pluginCount(), 1u);
}

TEST(NoisePluginOnUse, ALibraryThatCannotBeOpenedLeavesAMissingPlugin) {
  ChannelMessenger bus;
  PluginRegistrar registrar(&bus);
  RegisterNoiseSuppressionOnUse(registrar, QStringLiteral("/nonexistent/libravok_noise_suppression_plugin.so"));
  MethodChannel app(kChannel, ChannelSide::App, &bus);
  for (int call = 0; call < 2; ++call) {
    EXPECT_THROW(ravok::test::await(app.invokeMethod(QStringLiteral("isAvailable"))), MissingPluginException);
  }
  EXPECT_FALSE(bus.hasHandler(kChannel, ChannelSide::Native)) << "tried once, not on every call";
  EXPECT_EQ(registrar.pluginCount(), 0u);
}

}  // namespace
}  // namespace ravok::host
