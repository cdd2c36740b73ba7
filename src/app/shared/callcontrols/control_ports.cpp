/*
 * Feeds the engine's noise suppression signals into the port's `changed` and `fellBackChanged`,
 * and forwards availability checks and picks to the engine's levels while these exist.
 */
#include "shared/callcontrols/control_ports.h"

namespace ravok::callcontrols {

AppNoiseLevels::AppNoiseLevels(roommedia::NoiseSuppressionLevels& levels, QObject* parent)
    : NoiseLevels(parent), levels_(&levels) {
  connect(&levels, &roommedia::NoiseSuppressionLevels::levelChanged, this, &NoiseLevels::changed);
  connect(&levels, &roommedia::NoiseSuppressionLevels::highOfferedChanged, this, &NoiseLevels::changed);
  // Listeners of `changed` run before those of `fellBackChanged`; both also fire when the flag
  // goes back to false.
  connect(&levels, &roommedia::NoiseSuppressionLevels::fellBackChanged, this, [this](bool fellBack) {
    emit changed();
    emit fellBackChanged(fellBack);
  });
}

QCoro::Task<bool> AppNoiseLevels::isAvailable() {
  if (!levels_) co_return false;
  co_return co_await levels_->isAvailable();
}

QCoro::Task<roommedia::NoiseSuppressionPick> AppNoiseLevels::pick(NoiseSuppressionLevel level) {
  if (!levels_) co_return roommedia::NoiseSuppressionPick::unavailable;
  co_return co_await levels_->pick(level);
}

}  // namespace ravok::callcontrols
