#include "app/call_makers.h"

#include "core/callmedia/gst_engine.h"
#include "core/calls/noise_suppression_engine.h"
#include "core/calls/room_runtime.h"
#include "core/network/calls_api.h"
#include "core/network/service_tls.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/settings/simple_settings.h"
#include "core/storage/token_storage.h"

#include <QGuiApplication>
#include <QWindow>

namespace ravok::app {

void addCallMakers(Makers& m) {
  m.insert(QStringLiteral("NoiseSuppressionEngine"), [](ServiceRegistry&, const QList<Built>&, const QVariant&) {
    return built(std::make_shared<calls::NoiseSuppressionEngine>());
  });
  m.insert(QStringLiteral("RoomRuntime"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    struct Holder {
      explicit Holder(calls::NoiseSuppressionEngine& noise)
          : engine(network::appServiceTlsConfiguration()), runtime(engine, noise) {}
      callmedia::GstMediaEngine engine;
      calls::LiveKitRoomRuntime runtime;
    };
    auto holder =
        std::make_shared<Holder>(r.ref<calls::NoiseSuppressionEngine>(QStringLiteral("NoiseSuppressionEngine")));
    return built(std::shared_ptr<calls::RoomRuntime>(holder, &holder->runtime));
  });
  // The one room media; "RoomMedia" and "RoomDiagnostics" hand out this object. High noise
  // suppression stays unprepared until its preparation lands.
  m.insert(QStringLiteral("LiveKitRoomMedia"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    auto& callsApi = r.ref<network::CallsApi>(QStringLiteral("CallsApi"));
    auto& voiceApi = r.ref<network::VoiceChannelApi>(QStringLiteral("VoiceChannelApi"));
    roommedia::RoomTokenRoute callRoute = [&callsApi](QString conversationId) {
      return callsApi.getToken(std::move(conversationId));
    };
    roommedia::RoomTokenRoute voiceRoute = [&voiceApi](QString channelId) {
      return voiceApi.getToken(std::move(channelId));
    };
    struct Holder {
      calls::HighReadinessValue readiness;
      std::unique_ptr<roommedia::LiveKitRoomMedia> media;
    };
    auto holder = std::make_shared<Holder>();
    roommedia::LiveKitRoomMedia::Choices choices{
        r.ref<settings::ChosenMicrophoneService>(QStringLiteral("ChosenMicrophoneService")),
        r.ref<settings::ChosenSpeakerService>(QStringLiteral("ChosenSpeakerService")),
        r.ref<settings::ChosenCameraService>(QStringLiteral("ChosenCameraService")),
        r.ref<settings::NoiseSuppressionService>(QStringLiteral("NoiseSuppressionService")),
        r.ref<settings::AutoGainControlService>(QStringLiteral("AutoGainControlService")),
        holder->readiness};
    holder->media = std::make_unique<roommedia::LiveKitRoomMedia>(
        r.ref<calls::RoomRuntime>(QStringLiteral("RoomRuntime")), std::move(callRoute), std::move(voiceRoute),
        r.ref<storage::TokenStorage>(QStringLiteral("TokenStorage")), choices);
    // The share box never offers the app's own window.
    holder->media->controller().setOwnWindowId([]() -> std::optional<QString> {
      const QWindowList windows = QGuiApplication::topLevelWindows();
      if (windows.isEmpty()) return std::nullopt;
      return QStringLiteral("window:%1").arg(quintptr(windows.first()->winId()));
    });
    return built(std::shared_ptr<roommedia::LiveKitRoomMedia>(holder, holder->media.get()));
  });
}

}  // namespace ravok::app
