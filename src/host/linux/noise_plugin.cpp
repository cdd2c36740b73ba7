#include "linux/noise_plugin.h"

#include <dlfcn.h>

#include "core/base/log.h"
#include "plugin_registrar.h"

namespace ravok::host {
namespace {

constexpr char kChannel[] = "ravok_noise_suppression";
constexpr char kRegisterExport[] = "RavokNoiseSuppressionPluginCApiRegisterWithRegistrar";

using RegisterFunction = void (*)(PluginRegistrar*);

// Opens the library and finds its registration; the reason when either fails. Called from this
// file's code, so that a bare name is looked up through the program's own library path. The
// library stays for the life of the process: its plug-in object lives in the registrar.
RegisterFunction OpenPlugin(const QString& library, QString& failure) {
  void* handle = ::dlopen(library.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    failure = QString::fromLocal8Bit(::dlerror());
    return nullptr;
  }
  auto found = reinterpret_cast<RegisterFunction>(::dlsym(handle, kRegisterExport));
  if (!found) failure = QStringLiteral("%1 lacks %2").arg(library, QLatin1String(kRegisterExport));
  return found;
}

}  // namespace

void RegisterNoiseSuppressionOnUse(PluginRegistrar& registrar, const QString& library) {
  ChannelMessenger* messenger = registrar.messenger();
  const QString channel = QString::fromLatin1(kChannel);
  messenger->setHandler(channel, ChannelSide::Native,
                        [&registrar, messenger, channel, library](const MethodCall& call) -> QCoro::Task<QVariant> {
                          QString failure;
                          const RegisterFunction registerPlugin = OpenPlugin(library, failure);
                          if (!registerPlugin) {
                            log::failure(QStringLiteral("loading the noise-suppression plug-in"), failure);
                            messenger->setHandler(channel, ChannelSide::Native, {});
                            throw NotImplementedException();
                          }
                          // The plug-in's own handler takes the channel over; this call goes to it as every later one.
                          registerPlugin(&registrar);
                          const MethodCall forwarded = call;
                          co_return co_await messenger->send(channel, ChannelSide::App, forwarded);
                        });
}

}  // namespace ravok::host
