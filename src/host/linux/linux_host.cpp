/*
 * Starts the program on Linux and runs its first instance. RunLinuxHost converts the arguments and
 * gives RunStart two objects: LinuxProcessOps for dealing with other instances, and
 * LinuxFirstInstance for being the running one. The latter builds the Qt application, channels,
 * tray and socket server in OpenMainWindow, runs the event loop and takes all of it down in
 * DestroyMainWindow. The app itself sits behind AppPort. Links from the command line and from
 * later starts meet in one LinkInbox, which the app attaches to when it loads.
 */
#include "linux/linux_host.h"

#include <QApplication>
#include <QFileInfo>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QWindow>

#include "app/desktop_app.h"
#include "core/base/log.h"
#include "core/url_protocol.h"
#include "linux/app_bus.h"
#include "linux/entry_file.h"
#include "linux/host_channels.h"
#include "linux/instance_link.h"
#include "linux/linux_tray.h"
#include "linux/noise_plugin.h"
#include "plugin_registrar.h"

namespace ravok::host {
namespace {

QString OwnExecutable() { return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(); }

class QmlAppPort final : public AppPort {
 public:
  // Keeps only the address: the inbox belongs to the caller and has to live until Unload.
  void Prepare(LinkInbox& links) override { links_ = &links; }

  // Starts the app's start-up, which runs on in the loop; a failed step shows its error window and
  // ends the loop with 1. The app reads "--hidden" from the same arguments.
  bool LoadRootView(bool hidden) override {
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // The flag is added only when the arguments do not already ask for a hidden start, so a start
    // hidden by the host's decision reaches the app as well.
    if (hidden && !app::startsHidden(arguments)) arguments << QStringLiteral("--hidden");
    app_ = std::make_unique<app::DesktopApp>(arguments);
    QObject::connect(app_.get(), &app::DesktopApp::finished, [this](int code) { exitCode_ = code; });
    if (links_) {
      // Connected before attach, because attach emits the kept links at once and a signal without
      // a receiver is lost.
      QObject::connect(links_, &LinkInbox::linkArrived, app_.get(), &app::DesktopApp::openLink);
      links_->attach();
    }
    app_->start();
    return true;
  }

  void RaiseWindow() override {
    QWindow* window = app_ ? app_->window() : nullptr;
    if (!window) return;
    // showNormal is kept for a minimized window; on a visible one it would undo a maximized state.
    // A hidden window is shown in the state it had.
    if (window->windowStates() & Qt::WindowMinimized) {
      window->showNormal();
    } else if (!window->isVisible()) {
      window->show();
    }
    window->raise();
    window->requestActivate();
  }

  void Unload() override { app_.reset(); }
  int ExitCode() const override { return exitCode_; }

 private:
  LinkInbox* links_ = nullptr;
  // Lives here and not in the app, so it can still be read after Unload has destroyed the app.
  int exitCode_ = 0;
  std::unique_ptr<app::DesktopApp> app_;
};

class LinuxFirstInstance final : public FirstInstanceOps {
 public:
  LinuxFirstInstance(int& argc, char** argv, AppPort& app, std::optional<std::u16string> link)
      : argc_(argc), argv_(argv), app_(app), link_(std::move(link)) {}

  void SetAppUserModelId() override {}
  void RegisterUrlProtocol() override { WriteDesktopEntry(OwnExecutable()); }
  void AttachConsole() override {}
  void InitializeCom() override {}
  void StartEndpointWatcher() override {}

  bool OpenMainWindow(const EngineProject&, bool hidden) override {
    QApplication::setApplicationName(QStringLiteral("Ravok"));
    QApplication::setOrganizationName(QStringLiteral("Ravok"));
    // The name of the desktop entry file without its ".desktop", by which the desktop can match
    // the window to the entry.
    QApplication::setDesktopFileName(QStringLiteral("com.ravok.chatapp"));
    application_ = std::make_unique<QApplication>(argc_, argv_);
    inbox_ = std::make_unique<LinkInbox>();
    app_.Prepare(*inbox_);
    // Nothing is attached yet, so the start's own link waits in the inbox until LoadRootView,
    // ahead of links from later starts.
    if (link_) inbox_->deliver(QString::fromStdU16String(*link_));

    // Plug-ins before the root view; the noise-suppression one is opened when first called.
    registrar_ = std::make_unique<ravok::PluginRegistrar>();
    RegisterNoiseSuppressionOnUse(*registrar_);

    messenger_ = std::make_unique<AppBusMessenger>();
    tray_ = std::make_unique<MethodChannel>(messenger_.get(), "ravok/tray");
    channels_ = std::make_unique<LinuxHostChannels>(*messenger_);
    trayEnd_ = std::make_unique<LinuxTray>(LinuxTray::Parts{
        .messenger = messenger_.get(),
        .application = application_.get(),
        .raise = [this] { app_.RaiseWindow(); },
        .appHasTray =
            [] { return ChannelMessenger::instance().hasHandler(QStringLiteral("ravok/tray"), ChannelSide::App); },
        .programPath = OwnExecutable(),
    });
    // Made after the inbox, the tray channel and the app port are ready, since its handlers use
    // all three.
    server_ = std::make_unique<InstanceServer>(InstanceServer::Handlers{
        .link = [this](const QString& link) { inbox_->deliver(link); },
        .raise = [this] { app_.RaiseWindow(); },
        .quit = [this] { QuitPressed(); },
    });
    // A failure here is only logged and the app still starts, but without a socket for later
    // starts to reach it.
    if (!server_->listen()) log::debug(QStringLiteral("single instance: the socket could not be opened"));
    return app_.LoadRootView(hidden);
  }

  void RunMessageLoop() override { application_->exec(); }
  void StopEndpointWatcher() override {}
  void UninitializeCom() override {}

  void DestroyMainWindow() override {
    // Goes first so that no link, raise or quit arrives while the rest is taken down. The tray and
    // channels go before the messenger they point to, the app before the inbox it listens to, and
    // the QApplication last because the Qt objects above need it.
    server_.reset();
    trayEnd_.reset();
    channels_.reset();
    tray_.reset();
    messenger_.reset();
    app_.Unload();
    registrar_.reset();
    inbox_.reset();
    application_.reset();
  }

 private:
  void QuitPressed() {
    // An app that handles the call decides itself how to end; only a reply of not implemented ends
    // the loop from here.
    tray_->InvokeMethod("quitPressed", {}, std::make_unique<MethodResult>([](const MethodReply& reply) {
                          // No tray in the app to carry the quit out: end the loop here, cleanly.
                          if (std::holds_alternative<ReplyNotImplemented>(reply)) QCoreApplication::quit();
                        }));
  }

  // A reference, because QApplication keeps one to argc for its whole life; it leads back to
  // RunLinuxHost's parameter, which outlives this object.
  int& argc_;
  char** argv_;
  AppPort& app_;
  std::optional<std::u16string> link_;
  std::unique_ptr<QApplication> application_;
  std::unique_ptr<LinkInbox> inbox_;
  std::unique_ptr<ravok::PluginRegistrar> registrar_;
  std::unique_ptr<AppBusMessenger> messenger_;
  std::unique_ptr<MethodChannel> tray_;
  std::unique_ptr<LinuxHostChannels> channels_;
  std::unique_ptr<LinuxTray> trayEnd_;
  std::unique_ptr<InstanceServer> server_;
};

}  // namespace

std::unique_ptr<AppPort> MakeQmlAppPort() { return std::make_unique<QmlAppPort>(); }

bool WriteDesktopEntry(const QString& programPath) {
  const auto entry = DesktopEntry(programPath.toStdString());
  if (!entry || programPath.isEmpty()) return false;
  return WriteEntryFile(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/applications/") + QLatin1String(kDesktopEntryName),
                        *entry);
}

int RunLinuxHost(int argc, char** argv, AppPort& app, const RoadTimings& timings) {
  std::vector<std::u16string> args;
  // Starts at 1 to leave out the program's own name.
  for (int i = 1; i < argc; ++i) args.push_back(QString::fromLocal8Bit(argv[i]).toStdU16String());
  LinuxProcessOps process;
  LinuxFirstInstance first(argc, argv, app, ParseStartOptions(args).link);
  const int code = RunStart(args, process, first, timings);
  // A failure code from the start itself wins. When RunStart returns 0 and the app finished with
  // 1, the result is 1.
  return code != 0 ? code : app.ExitCode();
}

}  // namespace ravok::host
