/*
 * Registers, by name, factories for the media runtime, the room media over it, the signalling
 * services and the device listers. A factory looks up its dependencies when it runs, so asking for
 * the room media also brings up the runtime and the settings it reads. Where a service needs a
 * companion kept alive, both sit in a small holder, and the shared pointer handed out points at
 * the service while owning the holder. Dependencies taken with ref() are used by plain reference,
 * so they have to outlive the services built on them.
 */
#include "app/call_makers.h"

#include "app/call_media_engine.h"
#include "core/calls/noise_suppression_engine.h"
#include "core/calls/room_runtime.h"
#include "core/network/auth_api.h"
#include "core/network/calls_api.h"
#include "core/network/server_api.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/roommedia/device_picks.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/roommedia/voice_channel_signaling_service.h"
#include "core/settings/simple_settings.h"
#include "core/storage/token_storage.h"
#include "core/sync/server_clock_align.h"
#include "core/sync/voice_presence.h"

#include <QGuiApplication>
#include <QWindow>

namespace ravok::app {

void addCallMakers(Makers& m) {
  // Has no dependencies of its own. The runtime's factory below looks it up by this name.
  m.insert(QStringLiteral("NoiseSuppressionEngine"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<calls::NoiseSuppressionEngine>());
  });
  m.insert(QStringLiteral("RoomRuntime"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      // The runtime works on the engine by reference, so the engine is declared first: it is built
      // before the runtime and destroyed after it.
      explicit Holder(calls::NoiseSuppressionEngine& noise) : engine(makeCallMediaEngine()), runtime(*engine, noise) {}
      std::unique_ptr<calls::media::MediaEngine> engine;
      calls::LiveKitRoomRuntime runtime;
    };
    auto holder =
        std::make_shared<Holder>(r.ref<calls::NoiseSuppressionEngine>(QStringLiteral("NoiseSuppressionEngine")));
    // This pointer shares the holder's count but points at its runtime, so the last release frees
    // runtime and engine together. It is typed as the interface because the lookups below ask for
    // calls::RoomRuntime.
    return built(std::shared_ptr<calls::RoomRuntime>(holder, &holder->runtime));
  });
  // The one room media; "RoomMedia" and "RoomDiagnostics" hand out this object. It joins at
  // Medium while High is chosen but not yet ready.
  m.insert(QStringLiteral("LiveKitRoomMedia"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    auto& callsApi = r.ref<network::CallsApi>(QStringLiteral("CallsApi"));
    auto& voiceApi = r.ref<network::VoiceChannelApi>(QStringLiteral("VoiceChannelApi"));
    // Calls and voice channels get their tokens from different services, one by conversation id
    // and the other by channel id. The routes capture the API clients by reference and may run
    // long after this factory has returned, so the clients must still exist then.
    roommedia::RoomTokenRoute callRoute = [&callsApi](QString conversationId) {
      return callsApi.getToken(std::move(conversationId));
    };
    roommedia::RoomTokenRoute voiceRoute = [&voiceApi](QString channelId) {
      return voiceApi.getToken(std::move(channelId));
    };
    struct Holder {
      std::unique_ptr<roommedia::LiveKitRoomMedia> media;
    };
    auto holder = std::make_shared<Holder>();
    auto& high = r.ref<roommedia::HighPreparation>(QStringLiteral("HighPreparation"));
    // The services themselves are handed over rather than their present values. The last entry is
    // the readiness of High, which the preparation service reports.
    roommedia::LiveKitRoomMedia::Choices choices{
        r.ref<settings::ChosenMicrophoneService>(QStringLiteral("ChosenMicrophoneService")),
        r.ref<settings::ChosenSpeakerService>(QStringLiteral("ChosenSpeakerService")),
        r.ref<settings::ChosenCameraService>(QStringLiteral("ChosenCameraService")),
        r.ref<settings::NoiseSuppressionService>(QStringLiteral("NoiseSuppressionService")),
        r.ref<settings::AutoGainControlService>(QStringLiteral("AutoGainControlService")),
        high.readiness()};
    // The runtime and the token storage are looked up while the arguments are evaluated. If a
    // lookup throws, no media has been stored yet and the holder is simply released.
    holder->media = std::make_unique<roommedia::LiveKitRoomMedia>(
        r.ref<calls::RoomRuntime>(QStringLiteral("RoomRuntime")), std::move(callRoute), std::move(voiceRoute),
        r.ref<storage::TokenStorage>(QStringLiteral("TokenStorage")), choices);
    // The share box never offers the app's own window.
    holder->media->controller().setOwnWindowId([]() -> std::optional<QString> {
      // Asked for at the time of the call, because the app may have no window yet when the media
      // is made. Only the first top-level window is reported.
      const QWindowList windows = QGuiApplication::topLevelWindows();
      if (windows.isEmpty()) return std::nullopt;
      // A window with the native id 4194311 gives "window:4194311".
      return QStringLiteral("window:%1").arg(quintptr(windows.first()->winId()));
    });
    return built(std::shared_ptr<roommedia::LiveKitRoomMedia>(holder, holder->media.get()));
  });
}

void addCallSignalingMakers(Makers& m) {
  m.insert(QStringLiteral("CallSignalingService"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The service keeps a raw pointer to the crypto, so the crypto is declared first and outlives
    // it. The holder ties both to the pointer handed out.
    struct Holder {
      std::shared_ptr<calls::CallCrypto> crypto;
      std::unique_ptr<roommedia::CallSignalingService> service;
    };
    auto holder = std::make_shared<Holder>();
    // Taken with get() to hold a share of the crypto, unlike the dependencies below, which are
    // only borrowed.
    holder->crypto = r.get<calls::CallCrypto>(QStringLiteral("CallCrypto"));
    auto& devices = r.ref<network::DeviceApi>(QStringLiteral("DeviceApi"));
    roommedia::CallSignalingService::Dependencies d;
    d.socket = &r.ref<network::WsManager>(QStringLiteral("WsManager"));
    d.crypto = holder->crypto.get();
    d.signedIn = &r.ref<storage::TokenStorage>(QStringLiteral("TokenStorage"));
    d.missedCalls = &r.ref<roommedia::MissedCallNotice>(QStringLiteral("MissedCallNotice"));
    // Reduces the listed entries to their ids, in the order they came; a user with no devices
    // gives an empty list. An error from the listing passes to whoever awaits this task.
    d.devices = [&devices](QString userId) -> QCoro::Task<QList<qint64>> {
      const QList<network::DeviceEntry> listed = co_await devices.listDevices(std::move(userId));
      QList<qint64> ids;
      for (const network::DeviceEntry& e : listed) ids.append(e.deviceId);
      co_return ids;
    };
    d.serviceClock = &r.ref<sync::ServerClockAlign>(QStringLiteral("ServerClockAlign"));
    d.clock = &Clock::system();
    // The dependencies are moved in, so they have to be complete by this point.
    holder->service = std::make_unique<roommedia::CallSignalingService>(std::move(d));
    return built(std::shared_ptr<roommedia::CallSignalingService>(holder, holder->service.get()));
  });
  m.insert(QStringLiteral("VoiceChannelSignalingService"),
           [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
             // Same ownership as for the call signalling: the crypto is held here because the
             // service only refers to it, and the declaration order destroys the service first.
             struct Holder {
               std::shared_ptr<calls::CallCrypto> crypto;
               std::unique_ptr<roommedia::VoiceChannelSignalingService> service;
             };
             auto holder = std::make_shared<Holder>();
             holder->crypto = r.get<calls::CallCrypto>(QStringLiteral("CallCrypto"));
             holder->service = std::make_unique<roommedia::VoiceChannelSignalingService>(
                 r.ref<network::WsManager>(QStringLiteral("WsManager")), *holder->crypto,
                 r.ref<storage::TokenStorage>(QStringLiteral("TokenStorage")),
                 r.ref<sync::VoicePresenceStore>(QStringLiteral("VoicePresenceStore")));
             return built(std::shared_ptr<roommedia::VoiceChannelSignalingService>(holder, holder->service.get()));
           });
  // The devices as the media stack lists them; the runtime opens the engine on first use.
  m.insert(QStringLiteral("CameraDevices"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // The inner pointer is converted to the interface, since that is the type other factories look
    // up; the microphone and speaker listers below do the same. All three list through the one
    // registered runtime.
    return built(std::shared_ptr<roommedia::CameraDevices>(std::make_shared<roommedia::LiveKitCameraDevices>(
        roommedia::runtimeDevices(r.ref<calls::RoomRuntime>(QStringLiteral("RoomRuntime"))))));
  });
  m.insert(QStringLiteral("MicrophoneDevices"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::shared_ptr<roommedia::MicrophoneDevices>(std::make_shared<roommedia::LiveKitMicrophoneDevices>(
        roommedia::runtimeDevices(r.ref<calls::RoomRuntime>(QStringLiteral("RoomRuntime"))))));
  });
  m.insert(QStringLiteral("SpeakerDevices"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(std::shared_ptr<roommedia::SpeakerDevices>(std::make_shared<roommedia::LiveKitSpeakerDevices>(
        roommedia::runtimeDevices(r.ref<calls::RoomRuntime>(QStringLiteral("RoomRuntime"))))));
  });
  m.insert(QStringLiteral("AudioDevicePicks"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // Joins each device lister with the service that stores its choice, and takes the room media
    // too. Making the picks therefore brings up the room media, and with it the runtime, if they
    // are not there yet.
    return built(std::make_shared<roommedia::AudioDevicePicks>(
        r.ref<roommedia::MicrophoneDevices>(QStringLiteral("MicrophoneDevices")),
        r.ref<settings::ChosenMicrophoneService>(QStringLiteral("ChosenMicrophoneService")),
        r.ref<roommedia::SpeakerDevices>(QStringLiteral("SpeakerDevices")),
        r.ref<settings::ChosenSpeakerService>(QStringLiteral("ChosenSpeakerService")),
        r.ref<roommedia::LiveKitRoomMedia>(QStringLiteral("LiveKitRoomMedia"))));
  });
  m.insert(QStringLiteral("CameraChooser"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    // Takes the same registered runtime that the room media was built on, so a camera is chosen on
    // the engine that the rooms use.
    return built(std::make_shared<roommedia::LiveKitCameraChooser>(
        r.ref<roommedia::LiveKitRoomMedia>(QStringLiteral("LiveKitRoomMedia")),
        r.ref<calls::RoomRuntime>(QStringLiteral("RoomRuntime"))));
  });
  m.insert(QStringLiteral("VoiceChannelDirectory"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    auto& servers = r.ref<network::ServerApi>(QStringLiteral("ServerApi"));
    // The directory gets a function instead of the API client, so it depends on nothing but the
    // channel listing. The function borrows the client, which must outlive the directory.
    return built(
        std::shared_ptr<roommedia::VoiceChannelDirectory>(std::make_shared<roommedia::ServerVoiceChannelDirectory>(
            [&servers](QString serverId) { return servers.listChannels(std::move(serverId)); })));
  });
}

}  // namespace ravok::app
