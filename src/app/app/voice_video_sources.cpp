/*
 * Supplies the voice and video settings page from the registry's camera, audio, call and voice
 * services. addVoiceVideoBody adds the page's factory; the first opening has makeWorld wrap the
 * services in adapters, and later openings reuse them. EngineSources passes the page's reads and
 * choices through and merges many service signals into a few, while PauseOver and WatcherScope
 * adapt the shortcut engines and the key watcher. The page's parts are raw pointers into that
 * world and the registry's services, so both must outlive the models.
 */
#include "app/voice_video_sources.h"

#include <QPointer>
#include <cstdlib>
#include <cstring>

#include "app/voice_makers.h"
#include "core/roommedia/device_picks.h"
#include "core/roommedia/global_shortcut.h"
#include "core/roommedia/microphone_test.h"
#include "core/roommedia/push_to_talk.h"
#include "core/roommedia/toggle_shortcuts.h"
#include "core/settings/simple_settings.h"
#include "core/settings/voice_shortcuts.h"
#include "features/calls/bloc/call_bloc.h"
#include "features/settings/voice_video_settings.h"
#include "features/voice/bloc/voice_channel_bloc.h"

namespace ravok::app {
namespace {

using settings_screens::VoiceVideoSources;

// Asks whether the name is registered before resolving it, so an absent service becomes a null
// pointer that makeWorld() can test.
template <typename T>
T* lookUp(ServiceRegistry& r, const char* name) {
  const QString key = QString::fromLatin1(name);
  return r.isRegistered(key) ? &r.ref<T>(key) : nullptr;
}

// Gives two engine classes one interface without asking them for a common base; an Engine only
// needs beginRecording() and endRecording(). The engine is held by reference and must outlive this
// object.
template <typename Engine>
class PauseOver final : public settings_screens::RecordingPause {
 public:
  explicit PauseOver(Engine& engine) : engine_(engine) {}
  void beginRecording() override { engine_.beginRecording(); }
  void endRecording() override { engine_.endRecording(); }

 private:
  Engine& engine_;
};

class WatcherScope final : public settings_screens::ShortcutScope {
 public:
  explicit WatcherScope(roommedia::GlobalShortcut& watcher) : watcher_(&watcher) {
    connect(&watcher, &roommedia::GlobalShortcut::watchAnswered, this, [this] {
      // An answer without a recorded watch leaves failed_ as it was. Otherwise the flag follows
      // the latest result, so a later watch that does not fail clears it. The change is announced
      // either way.
      if (watcher_ && watcher_->lastWatch()) failed_ = watcher_->lastWatch() == roommedia::ShortcutWatch::failed;
      emit changed();
    });
  }
  // Four conditions must hold together: the watcher still exists, it has a channel, the session is
  // not Wayland and the last known watch did not fail. One failed answer turns this false even
  // though the channel is still there.
  bool watchesKeys() const override { return watcher_ && watcher_->hasChannel() && !waylandSession() && !failed_; }
  void requestInputMonitoring() override {
    if (watcher_) (void)watcher_->requestInputMonitoring();
  }

 private:
  QPointer<roommedia::GlobalShortcut> watcher_;
  // The last answer was "failed"; it holds until the host watches again.
  bool failed_ = false;
};

class EngineSources final : public VoiceVideoSources {
 public:
  // The references are services the page cannot do without. The two pointers at the end may be
  // null, and each use of them checks for that.
  struct Parts {
    roommedia::CameraDevices& cameras;
    roommedia::AudioDevicePicks& picks;
    roommedia::LiveKitCameraChooser& chooser;
    roommedia::MicrophoneTest& test;
    roommedia::RoomMedia& media;
    settings::ChosenCameraService& camera;
    settings::ChosenMicrophoneService& microphone;
    settings::ChosenSpeakerService& speaker;
    callscreens::CallBloc* call;
    voice::VoiceChannelBloc* voice;
  };
  explicit EngineSources(Parts parts) : p_(parts) {
    for (settings::SettingsService* s :
         std::initializer_list<settings::SettingsService*>{&p_.camera, &p_.microphone, &p_.speaker}) {
      // The three chosen devices share one signal that does not say which changed, so a listener
      // has to reread all three.
      connect(s, &settings::SettingsService::changed, this, &VoiceVideoSources::chosenChanged);
    }
    connect(&p_.test, &roommedia::MicrophoneTest::runningChanged, this, &VoiceVideoSources::testChanged);
    connect(&p_.test, &roommedia::MicrophoneTest::failedChanged, this, &VoiceVideoSources::testChanged);
    // The flag is ignored because the page asks roomTaken() for the current answer. The
    // subscription is kept in a member since its listener captures this object and should last
    // just as long.
    taken_ = p_.media.inUseChanges().listen([this](bool) { emit testChanged(); });
    // Fires at any state change of the call or the voice holder, not only when a camera turns on
    // or off, so ownCameraOn() may well answer the same as before.
    if (p_.call) connect(p_.call, &StateHolderBase::stateChanged, this, &VoiceVideoSources::ownCameraChanged);
    if (p_.voice) connect(p_.voice, &StateHolderBase::stateChanged, this, &VoiceVideoSources::ownCameraChanged);
  }

  QCoro::Task<QList<roommedia::CameraDevice>> cameras() override { return p_.cameras.videoInputs(); }
  QCoro::Task<QList<roommedia::MicrophoneDevice>> microphones() override { return p_.picks.microphones(); }
  QCoro::Task<QList<roommedia::SpeakerDevice>> speakers() override { return p_.picks.speakers(); }
  bool picksSpeakers() const override { return p_.picks.canPickOutput(); }
  std::optional<QString> chosenMicrophone() const override { return p_.microphone.deviceId(); }
  std::optional<QString> chosenSpeaker() const override { return p_.speaker.deviceId(); }
  std::optional<QString> chosenCamera() const override { return p_.camera.deviceId(); }
  // The picks take a plain string, so an absent choice is passed as an empty one, for the speaker
  // as well. The camera calls below hand the optional on unchanged.
  QCoro::Task<roommedia::ChoiceOutcome> pickMicrophone(std::optional<QString> id) override {
    return p_.picks.pickMicrophone(id.value_or(QString()));
  }
  QCoro::Task<roommedia::ChoiceOutcome> pickSpeaker(std::optional<QString> id) override {
    return p_.picks.pickSpeaker(id.value_or(QString()));
  }
  QCoro::Task<void> setCamera(std::optional<QString> id) override { return p_.camera.setDeviceId(std::move(id)); }
  QCoro::Task<bool> switchLiveCamera(std::optional<QString> id) override {
    return p_.chooser.switchLiveCamera(std::move(id));
  }
  QCoro::Task<std::unique_ptr<roommedia::CameraPreview>> openPreview(std::optional<QString> id) override {
    return p_.chooser.openPreview(std::move(id));
  }
  // Either side is enough: a camera on in the call or in the voice channel counts, and a missing
  // holder counts as off.
  bool ownCameraOn() const override {
    return (p_.call && p_.call->state().camera.on) || (p_.voice && p_.voice->state().camera.on);
  }
  calls::media::VideoTrackRef liveCamera() override {
    return calls::media::VideoTrackRef{p_.media.view(std::nullopt).localCameraTrack()};
  }
  QCoro::Task<roommedia::ChoiceOutcome> chooseAutoGain(bool on) override {
    roommedia::AutoGainControlChoice choice{on};
    return p_.media.choose(roommedia::DeviceChoice(choice));
  }
  bool testRunning() const override { return p_.test.running(); }
  bool testFailed() const override { return p_.test.failed(); }
  // Answered by the microphone test, while the news that it may have changed comes from the room
  // media's in-use signal, connected in the constructor.
  bool roomTaken() const override { return p_.test.blocked(); }
  void startTest() override { p_.test.start(); }
  void stopTest() override { p_.test.stop(); }
  Subscription listenTestLevels(Levels levels) override { return p_.test.levels().listen(std::move(levels)); }
  Subscription listenRoomLevels(Levels levels) override {
    std::shared_ptr<calls::MicrophoneLevels> room = p_.picks.microphoneLevels();
    // Without a level source the caller gets an empty subscription and hears no levels; it has to
    // listen again to pick up a source that appears later.
    if (!room) return {};
    return room->listen(std::move(levels));
  }

 private:
  Parts p_;
  Subscription taken_;
};

// What one registry's page is made over; made with the first body.
struct VoiceVideoWorld {
  std::unique_ptr<EngineSources> sources;
  std::unique_ptr<settings_screens::RecordingPause> pushToTalk;
  std::unique_ptr<settings_screens::RecordingPause> toggles;
  std::unique_ptr<WatcherScope> scope;
  // Points into the objects owned by the members above, so it is only valid as long as this struct
  // lives.
  settings_screens::VoiceVideoParts parts;
};

}  // namespace

// Either sign is enough. XDG_SESSION_TYPE=x11 with WAYLAND_DISPLAY=wayland-0 gives true, while x11
// with WAYLAND_DISPLAY set but empty gives false. Both pointers are tested first, since getenv
// returns null for an unset variable.
bool waylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return (type && std::strcmp(type, "wayland") == 0) || (display && *display);
}

namespace {

// Builds the page's sources over the registry's services; none when one is missing.
std::shared_ptr<VoiceVideoWorld> makeWorld(ServiceRegistry& r) {
  auto* cameras = lookUp<roommedia::CameraDevices>(r, "CameraDevices");
  auto* picks = lookUp<roommedia::AudioDevicePicks>(r, "AudioDevicePicks");
  auto* chooser = lookUp<roommedia::LiveKitCameraChooser>(r, "CameraChooser");
  auto* test = lookUp<roommedia::MicrophoneTest>(r, "MicrophoneTest");
  auto* media = lookUp<roommedia::LiveKitRoomMedia>(r, "LiveKitRoomMedia");
  auto* camera = lookUp<settings::ChosenCameraService>(r, "ChosenCameraService");
  auto* microphone = lookUp<settings::ChosenMicrophoneService>(r, "ChosenMicrophoneService");
  auto* speaker = lookUp<settings::ChosenSpeakerService>(r, "ChosenSpeakerService");
  // All eight are required because EngineSources holds them by reference. The call and voice
  // holders, looked up below, may be missing.
  if (!cameras || !picks || !chooser || !test || !media || !camera || !microphone || !speaker) return nullptr;
  auto world = std::make_shared<VoiceVideoWorld>();
  world->sources = std::make_unique<EngineSources>(EngineSources::Parts{
      *cameras, *picks, *chooser, *test, *media, *camera, *microphone, *speaker,
      lookUp<callscreens::CallBloc>(r, "CallBloc"), lookUp<voice::VoiceChannelBloc>(r, "VoiceChannelBloc")});
  settings_screens::VoiceVideoParts& parts = world->parts;
  parts.sources = world->sources.get();
  // Volume and automatic gain do not prevent the page: each is simply null when its service is not
  // registered.
  parts.volume = lookUp<settings::OutputVolumeService>(r, "OutputVolumeService");
  parts.autoGain = lookUp<settings::AutoGainControlService>(r, "AutoGainControlService");
  auto* pushToTalk = lookUp<roommedia::PushToTalk>(r, "PushToTalk");
  auto* toggles = lookUp<roommedia::ToggleShortcuts>(r, "ToggleShortcuts");
  auto* watcher = lookUp<roommedia::GlobalShortcut>(r, "GlobalShortcut");
  parts.shortcuts.pushToTalk = lookUp<settings::PushToTalkService>(r, "PushToTalkService");
  parts.shortcuts.toggles = lookUp<settings::ToggleShortcutService>(r, "ToggleShortcutService");
  // The shortcut engines, keyboard and scope are set together or not at all. If one of the five
  // services is missing, those four pointers keep their defaults, and appVoiceInput() is not
  // called, so the page does not install the keyboard reader.
  if (pushToTalk && toggles && watcher && parts.shortcuts.pushToTalk && parts.shortcuts.toggles) {
    world->pushToTalk = std::make_unique<PauseOver<roommedia::PushToTalk>>(*pushToTalk);
    world->toggles = std::make_unique<PauseOver<roommedia::ToggleShortcuts>>(*toggles);
    world->scope = std::make_unique<WatcherScope>(*watcher);
    parts.shortcuts.pushToTalkEngine = world->pushToTalk.get();
    parts.shortcuts.toggleEngine = world->toggles.get();
    parts.shortcuts.keyboard = &appVoiceInput();
    parts.shortcuts.scope = world->scope.get();
  }
  return world;
}

}  // namespace

void addVoiceVideoBody(settings_screens::SettingsBodies& bodies, const settings_screens::SettingsEnv& env,
                       ServiceRegistry& r) {
  for (const char* name : {"CameraDevices", "AudioDevicePicks", "CameraChooser", "MicrophoneTest", "LiveKitRoomMedia",
                           "ChosenCameraService", "ChosenMicrophoneService", "ChosenSpeakerService"}) {
    // One missing service means the body is not added at all. These names repeat the ones
    // makeWorld() requires, so a change to either list belongs in both.
    if (!r.isRegistered(QString::fromLatin1(name))) return;
  }
  // The call engine's services are made when the page first shows, not with the settings list.
  auto world = std::make_shared<std::shared_ptr<VoiceVideoWorld>>();
  // The factory below keeps this raw pointer and uses it when the page opens, so the registry must
  // outlive the bodies.
  ServiceRegistry* registry = &r;
  const QUrl view(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/VoiceVideoSettingsBody.qml"));
  bodies.add(
      QStringLiteral("voice-video"),
      {view,
       [env, world, registry, view](QObject* parent, const settings_screens::SettingsBodies::Context&) -> QObject* {
         if (!*world) *world = makeWorld(*registry);
         if (!*world) return new settings_screens::StandInBodyModel(env, "settingsVoiceVideo", parent);
         auto* model = new settings_screens::VoiceVideoSettingsModel(env, (*world)->parts, parent);
         model->setView(view);
         return model;
       }});
}

}  // namespace ravok::app
