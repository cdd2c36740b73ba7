#pragma once
// The host's side of self-update as the updater uses it, on "ravok/self_update": "state" (what runs:
// "runningVersion", "runningBuild", "runningFrom"; a null reply is an empty map), "install" {"setup",
// "releaseSigner": true, "log"} (the host checks the installer's signature and signer and starts it
// silently), and the host's call "setupEnded" with the installer's exit code when it ended while the
// app still runs (a missing code counts as -1). The app answers the host's calls with null and
// ignores other names.
//
// Main thread only. state() passes channel failures on; install() turns every failure into its text.

#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/method_channel.h"

namespace ravok::update {

inline const QString kSelfUpdateChannel = QStringLiteral("ravok/self_update");

class WindowsUpdateNative {
 public:
  virtual ~WindowsUpdateNative() = default;
  virtual QCoro::Task<QVariantMap> state() = 0;
  // Nothing when the installer runs; else why it does not.
  virtual QCoro::Task<std::optional<QString>> install(QString setup, bool releaseSigner, QString log) = 0;
  // Installs (or with none, removes) the handler of the host's "setupEnded".
  virtual void onSetupEnded(std::function<void(int code)> handler) = 0;
};

class ChannelWindowsUpdateNative final : public WindowsUpdateNative {
 public:
  explicit ChannelWindowsUpdateNative(MethodChannel channel = MethodChannel(kSelfUpdateChannel));
  ~ChannelWindowsUpdateNative() override;

  QCoro::Task<QVariantMap> state() override;
  QCoro::Task<std::optional<QString>> install(QString setup, bool releaseSigner, QString log) override;
  void onSetupEnded(std::function<void(int code)> handler) override;

 private:
  MethodChannel channel_;
  bool handlerSet_ = false;
};

}  // namespace ravok::update
