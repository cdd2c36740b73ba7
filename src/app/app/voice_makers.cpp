/*
 * Adds the makers of the voice services, such as shortcuts, push-to-talk, noise suppression levels
 * and the microphone test, and provides a few objects the whole process shares. Looking up a
 * service runs its maker, which looks up what it needs by name: MicrophoneTest asks for
 * NoiseSuppressionLevels, which asks for HighPreparation. ToggleShortcuts and PushToTalk are both
 * built over the single VoiceInput of appVoiceInput. The two idle holders report a default state
 * and ignore toggles.
 */
#include "app/voice_makers.h"

#include <QGuiApplication>

#include "app/call_followers.h"
#include "core/calls/noise_suppression_engine.h"
#include "core/calls/room_runtime.h"
#include "core/roommedia/call_tones.h"
#include "core/roommedia/global_shortcut.h"
#include "core/roommedia/microphone_test.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/roommedia/push_to_talk.h"
#include "core/settings/simple_settings.h"
#include "core/settings/voice_shortcuts.h"

namespace ravok::app {

namespace {

// A holder with no voice behind it: the state is the default-constructed one and toggles do
// nothing. This class publishes nothing to states_, yet the broadcast must exist, because
// toggleStates returns a reference to it.
class IdleVoice final : public roommedia::VoiceToggleHolder {
 public:
  roommedia::VoiceToggleState toggleState() const override { return {}; }
  Broadcast<roommedia::VoiceToggleState>& toggleStates() override { return states_; }
  void toggleMute() override {}
  void toggleDeafen() override {}

 private:
  Broadcast<roommedia::VoiceToggleState> states_;
};

// The same for a call, which has a mute toggle but no deafen.
class IdleCall final : public roommedia::CallToggleHolder {
 public:
  roommedia::CallToggleState toggleState() const override { return {}; }
  Broadcast<roommedia::CallToggleState>& toggleStates() override { return states_; }
  void toggleMute() override {}

 private:
  Broadcast<roommedia::CallToggleState> states_;
};

}  // namespace

// Made and installed on the first call, then shared. The application object owns it, so it is
// deleted with the application while the static pointer remains; call this only while the
// application exists.
roommedia::VoiceInput& appVoiceInput() {
  static roommedia::VoiceInput* input = [] {
    auto* made = new roommedia::VoiceInput(qApp);
    made->install();
    return made;
  }();
  return *input;
}

// A function-local static, built on the first call, so the reference stays good until the program
// exits.
roommedia::VoiceToggleHolder& idleVoiceHolder() {
  static IdleVoice idle;
  return idle;
}

roommedia::CallToggleHolder& idleCallHolder() {
  static IdleCall idle;
  return idle;
}

void addVoiceMakers(Makers& m) {
  m.insert(QStringLiteral("GlobalShortcut"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    std::shared_ptr<roommedia::GlobalShortcut> watcher =
        roommedia::GlobalShortcut::over(MethodChannel(QString::fromLatin1(roommedia::pushToTalkChannel)));
    // Back in the foreground, bindings the host refused or lost are sent again.
    if (auto* gui = qobject_cast<QGuiApplication*>(qApp)) {
      // Under an application that is not a QGuiApplication the cast gives null and no resume hook
      // is made. The watcher is also the connection's context, so Qt drops the connection when it
      // dies. That makes the raw capture enough; a captured shared pointer would keep the watcher
      // alive through its own connection.
      QObject::connect(gui, &QGuiApplication::applicationStateChanged, watcher.get(),
                       [w = watcher.get()](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) w->appResumed();
                       });
    }
    return built(watcher);
  });
  m.insert(QStringLiteral("ShortcutTones"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    // Hands over a function that makes a player, not a player, so ShortcutTones decides when one
    // is made.
    return built(std::make_shared<roommedia::ShortcutTones>([] { return makeMpvAssetPlayer(); }));
  });
  m.insert(QStringLiteral("HighPreparation"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<roommedia::HighPreparation>(
        r.ref<calls::NoiseSuppressionEngine>(QStringLiteral("NoiseSuppressionEngine")),
        r.ref<settings::NoiseSuppressionService>(QStringLiteral("NoiseSuppressionService")), &roommedia::readAppAsset));
  });
  m.insert(QStringLiteral("NoiseSuppressionLevels"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<roommedia::NoiseSuppressionLevels>(
        r.ref<settings::NoiseSuppressionService>(QStringLiteral("NoiseSuppressionService")),
        r.ref<roommedia::LiveKitRoomMedia>(QStringLiteral("LiveKitRoomMedia")),
        r.ref<calls::NoiseSuppressionEngine>(QStringLiteral("NoiseSuppressionEngine")),
        r.ref<roommedia::HighPreparation>(QStringLiteral("HighPreparation"))));
  });
  m.insert(QStringLiteral("ToggleShortcuts"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<roommedia::ToggleShortcuts>(
        r.ref<settings::ToggleShortcutService>(QStringLiteral("ToggleShortcutService")),
        r.ref<roommedia::GlobalShortcut>(QStringLiteral("GlobalShortcut")),
        r.ref<roommedia::LiveKitRoomMedia>(QStringLiteral("LiveKitRoomMedia")),
        r.ref<roommedia::ShortcutTones>(QStringLiteral("ShortcutTones")), appVoiceInput()));
  });
  m.insert(QStringLiteral("PushToTalk"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<roommedia::PushToTalk>(
        r.ref<settings::PushToTalkService>(QStringLiteral("PushToTalkService")),
        r.ref<roommedia::LiveKitRoomMedia>(QStringLiteral("LiveKitRoomMedia")),
        r.ref<roommedia::GlobalShortcut>(QStringLiteral("GlobalShortcut")), appVoiceInput()));
  });
  m.insert(QStringLiteral("MicrophoneTest"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The four services fill Settings by position, so their order has to match its fields.
    roommedia::MicrophoneTest::Settings settings{
        r.ref<settings::ChosenMicrophoneService>(QStringLiteral("ChosenMicrophoneService")),
        r.ref<settings::ChosenSpeakerService>(QStringLiteral("ChosenSpeakerService")),
        r.ref<settings::OutputVolumeService>(QStringLiteral("OutputVolumeService")),
        r.ref<settings::AutoGainControlService>(QStringLiteral("AutoGainControlService"))};
    return built(std::make_shared<roommedia::MicrophoneTest>(
        r.ref<calls::NoiseSuppressionEngine>(QStringLiteral("NoiseSuppressionEngine")),
        r.ref<roommedia::NoiseSuppressionLevels>(QStringLiteral("NoiseSuppressionLevels")), settings,
        r.ref<roommedia::MicrophoneDevices>(QStringLiteral("MicrophoneDevices")),
        r.ref<calls::RoomRuntime>(QStringLiteral("RoomRuntime")),
        r.ref<roommedia::LiveKitRoomMedia>(QStringLiteral("LiveKitRoomMedia"))));
  });
}

}  // namespace ravok::app
