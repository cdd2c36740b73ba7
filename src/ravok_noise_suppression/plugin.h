#pragma once
// The plug-in object, the "ravok_noise_suppression" channel's method table and the processor
// behind it.

#include <QVariant>
#include <functional>
#include <optional>
#include <string>

#include "core/base/method_channel.h"
#include "high_check.h"
#include "plugin_registrar.h"

namespace ravok_noise_suppression {

inline constexpr const char* kChannelName = "ravok_noise_suppression";

// The operations the channel calls; one process-wide instance.
class NoiseSuppressionProcessor {
 public:
  virtual ~NoiseSuppressionProcessor() = default;
  virtual bool IsAvailable() = 0;
  virtual bool IsAttached() = 0;
  virtual bool LoadHigh(const uint8_t* bytes, std::size_t size) = 0;
  virtual std::optional<std::string> EngineBuild() = 0;
  // Starts the check; `done` runs on the check thread with the record, or null when it did not
  // run. False when the check thread could not be started.
  virtual bool CheckHigh(std::function<void(const RavokNsHighCheck*)> done) = 0;
  virtual bool InjectHighFault(int kind) = 0;
  virtual bool ClearHighFault() = 0;
  virtual int SetLevel(int level) = 0;
  virtual int Level() = 0;
  virtual uint64_t Drops(int index) = 0;
  virtual uint64_t Frames(int level) = 0;
  virtual uint64_t Skipped() = 0;
  virtual bool SetGain(double db) = 0;
  virtual double Gain() = 0;
  virtual uint64_t FramesLimited() = 0;
};

NoiseSuppressionProcessor& Processor();

class RavokNoiseSuppressionPlugin : public ravok::Plugin {
 public:
  static void RegisterWithRegistrar(ravok::PluginRegistrar& registrar);
  // Answers one call of the channel; never with an error, except "notImplemented" for an unknown
  // method.
  static QCoro::Task<QVariant> HandleMethodCall(ravok::MethodCall call);
};

// The name of a level for the "running" reply.
QString LevelName(int level);
// "off", "medium", "high" inside an argument map to 0, 1, 2; anything else -1.
int ParseLevel(const QVariant& arguments);
QVariant HighCheckToMap(const RavokNsHighCheck* record);

// Tests only: forget that the hook was attached.
void ResetProcessorForTesting();

}  // namespace ravok_noise_suppression
