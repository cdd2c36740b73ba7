/*
 * Puts off loading the call media library until something needs the engine, then forwards calls to
 * the object the library makes. Loading is tried once per wrapper. After a failure, queries answer
 * with empty results, while requests that must produce something throw with the stored reason. A
 * hold or an output choice made before the load is remembered and handed over right after it. This
 * shared state has no lock, so the calls belong on one thread.
 */
#include "app/call_media_engine.h"

#include <QFileInfo>
#include <QLibrary>
#include <stdexcept>

#include <dlfcn.h>

#include "app/app_log.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/callmedia/engine_library.h"
#include "core/network/service_tls.h"

namespace ravok::app {

using namespace calls::media;

namespace {

class LoadedOnUse final : public MediaEngine {
 public:
  LoadedOnUse(std::optional<QSslConfiguration> signalTls, QString libraryPath)
      : signalTls_(std::move(signalTls)), libraryPath_(std::move(libraryPath)) {}

  // A query may load the library even though it is const, which is why the loading state is
  // mutable.
  bool frameEncryptionAvailable() const override {
    MediaEngine* engine = loaded();
    return engine && engine->frameEncryptionAvailable();
  }
  std::unique_ptr<MediaRoom> createRoom(RoomOptions options) override {
    return required().createRoom(std::move(options));
  }
  void setAudioEngineHeld(bool held) override {
    // A hold needs no engine yet: it is handed over when the library loads.
    if (held && !tried_) {
      held_ = true;
      return;
    }
    // Stored before the engine is fetched, because loaded() hands over held_. A release after an
    // early hold thus loads the engine without applying the old hold, then passes on false.
    held_ = held;
    if (held) {
      if (MediaEngine* engine = loaded()) engine->setAudioEngineHeld(true);
      return;
    }
    required().setAudioEngineHeld(false);
  }
  QCoro::Task<QList<MediaDevice>> listDevices() override {
    MediaEngine* engine = loaded();
    if (!engine) co_return QList<MediaDevice>();
    co_return co_await engine->listDevices();
  }
  QCoro::Task<void> selectAudioOutput(MediaDevice device) override {
    if (!tried_) {
      // No engine is there yet to refuse a wrong device, so the kind is checked here. A later
      // choice replaces an earlier one, and the last is applied at the load.
      if (device.kind != DeviceKind::audioOutput) throw std::runtime_error("the device is not an audio output");
      output_ = std::move(device);
      co_return;
    }
    co_await required().selectAudioOutput(std::move(device));
  }
  QCoro::Task<std::shared_ptr<LocalTrack>> createAudioTrack(AudioCaptureOptions options) override {
    // This is a plain function returning the engine's task, so a failed load throws at the call
    // itself, before there is a task to await. The camera, screen share and peer pair requests
    // behave alike.
    return required().createAudioTrack(std::move(options));
  }
  QCoro::Task<std::shared_ptr<LocalTrack>> createCameraTrack(VideoCaptureOptions options) override {
    return required().createCameraTrack(std::move(options));
  }
  QCoro::Task<ScreenShareTracks> createScreenShareTracks(ScreenCaptureOptions options, bool withAudio) override {
    return required().createScreenShareTracks(std::move(options), withAudio);
  }
  QCoro::Task<QList<DesktopSource>> desktopSources() override {
    MediaEngine* engine = loaded();
    // With no engine there is nothing to share, so the caller sees an empty list instead of an
    // error.
    if (!engine) co_return QList<DesktopSource>();
    co_return co_await engine->desktopSources();
  }
  QCoro::Task<std::optional<QByteArray>> sourceThumbnail(QString sourceId, int width, int height) override {
    MediaEngine* engine = loaded();
    if (!engine) co_return std::nullopt;
    co_return co_await engine->sourceThumbnail(std::move(sourceId), width, height);
  }
  QList<Display> displays() const override {
    MediaEngine* engine = loaded();
    return engine ? engine->displays() : QList<Display>();
  }
  QCoro::Task<std::unique_ptr<LocalPeerPair>> createLocalPeerPair() override {
    return required().createLocalPeerPair();
  }

 private:
  // The engine, its library loaded on the first call; null when it cannot be.
  MediaEngine* loaded() const {
    if (tried_) return engine_.get();
    // Set before the attempt, so a failure is not retried: later calls return the null engine at
    // once.
    tried_ = true;
    try {
      engine_.reset(open());
    } catch (const std::exception& e) {
      failure_ = QString::fromUtf8(e.what());
      log::failure(logCategory(), QStringLiteral("loading the call media engine"), failure_);
      return nullptr;
    }
    if (held_) engine_->setAudioEngineHeld(true);
    // This function cannot await, so the choice runs detached and an error in it does not reach
    // the caller who chose the device. The task takes the device by value, which lets the stored
    // copy be dropped on the next line.
    if (output_) runDetached(QStringLiteral("choosing the call audio output"), engine_->selectAudioOutput(*output_));
    output_.reset();
    return engine_.get();
  }

  MediaEngine* open() const {
    QLibrary library(libraryPath_);
    // Its objects stay for the life of the process: rooms and tracks may outlive any one owner. Its
    // symbols are the process's: the noise-suppression plug-in finds the audio stack by name.
    library.setLoadHints(QLibrary::PreventUnloadHint | QLibrary::ExportExternalSymbolsHint);
    if (!library.load()) throw std::runtime_error(library.errorString().toStdString());
    const auto make = reinterpret_cast<callmedia::EngineMaker>(library.resolve(callmedia::kEngineMakerSymbol));
    if (!make) throw std::runtime_error(library.errorString().toStdString());
    // Without settings given at construction, the app's own TLS configuration is read now, at load
    // time.
    MediaEngine* engine = make(signalTls_ ? *signalTls_ : network::appServiceTlsConfiguration());
    // Turned into an error so that loaded() can rely on an engine whenever open() returns.
    if (!engine) throw std::runtime_error("the library made no engine");
    return engine;
  }

  MediaEngine& required() {
    if (MediaEngine* engine = loaded()) return *engine;
    throw std::runtime_error(QStringLiteral("the call media engine is not available: %1").arg(failure_).toStdString());
  }

  const std::optional<QSslConfiguration> signalTls_;
  const QString libraryPath_;
  mutable std::unique_ptr<MediaEngine> engine_;
  mutable bool tried_ = false;
  mutable QString failure_;
  bool held_ = false;
  mutable std::optional<MediaDevice> output_;
};

}  // namespace

QString callMediaEngineLibraryPath() {
  Dl_info info{};
  const auto* self = reinterpret_cast<const void*>(&callMediaEngineLibraryPath);
  // Asks the dynamic linker which binary holds this very function and looks for the engine beside
  // it: code in /opt/demo/bin/demo gives the folder /opt/demo/bin. If that fails, the bare file
  // name is returned and the loader's usual search applies.
  const QString folder = dladdr(self, &info) && info.dli_fname
                             ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath()
                             : QString();
  const QString file = QStringLiteral("lib%1.so").arg(QLatin1String(callmedia::kEngineLibraryName));
  return folder.isEmpty() ? file : folder + QLatin1Char('/') + file;
}

std::unique_ptr<MediaEngine> makeCallMediaEngine(std::optional<QSslConfiguration> signalTls) {
  // Only the path is worked out here; a missing library shows at the first use of the engine.
  return makeCallMediaEngine(std::move(signalTls), callMediaEngineLibraryPath());
}

std::unique_ptr<MediaEngine> makeCallMediaEngine(std::optional<QSslConfiguration> signalTls, QString libraryPath) {
  return std::make_unique<LoadedOnUse>(std::move(signalTls), std::move(libraryPath));
}

}  // namespace ravok::app
