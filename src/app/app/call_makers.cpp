#include "app/call_makers.h"

#include "core/callmedia/gst_engine.h"
#include "core/calls/noise_suppression_engine.h"
#include "core/calls/room_runtime.h"
#include "core/network/service_tls.h"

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
}

}  // namespace ravok::app
