/*
 * Exports the plug-in's registration under an unmangled C name; a null registrar is ignored.
 */
#include "plugin.h"
#include "plugin_registrar.h"

extern "C" __attribute__((visibility("default"))) void RavokNoiseSuppressionPluginCApiRegisterWithRegistrar(
    ravok::PluginRegistrar* registrar) {
  if (registrar) ravok_noise_suppression::RavokNoiseSuppressionPlugin::RegisterWithRegistrar(*registrar);
}
