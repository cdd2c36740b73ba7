// A stand-in for the Windows build of the noise-suppression plug-in: its one export registers a
// handler for "ravok_noise_suppression" on the registrar's messenger, so the host's registration of
// it shows in the stand-in engine's log.

#include "win/engine_abi.h"

namespace {

void OnMessage(RavokMessengerRef messenger, const char*, const uint8_t*, size_t, RavokResponseHandle* response, void*) {
  RavokMessengerSendResponse(messenger, response, nullptr, 0);
}

}  // namespace

extern "C" __declspec(dllexport) void RavokNoiseSuppressionPluginCApiRegisterWithRegistrar(
    RavokPluginRegistrarRef registrar) {
  if (!registrar) return;
  RavokMessengerSetCallback(RavokPluginRegistrarGetMessenger(registrar), "ravok_noise_suppression", OnMessage, nullptr);
}
