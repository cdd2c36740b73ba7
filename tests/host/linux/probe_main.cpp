// The Linux host with a stand-in for the app, for the single-instance tests: it prints what reaches
// the app ("started", "link <text>", "raised", "quit-pressed", "session-ends") and plays the app's
// tray:
//   RAVOK_PROBE_TRAY=cooperative  the app quits on "quitPressed" and "sessionEnds"
//   RAVOK_PROBE_TRAY=stubborn     the app answers "quitPressed" and keeps running
//   (unset)                       the app has no tray handler
//   RAVOK_PROBE_QUIT_WAIT_MS      a shorter quit wait for the "--quit" start

#include <QCoreApplication>
#include <cstdio>

#include "core/base/method_channel.h"
#include "linux/linux_host.h"

namespace {

void Say(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

class ProbeApp final : public ravok::host::AppPort {
 public:
  void Prepare(ravok::host::LinkInbox& links) override {
    QObject::connect(&links, &ravok::host::LinkInbox::linkArrived, [](const QString& link) { Say("link " + link); });
    links.attach();
    const QByteArray tray = qgetenv("RAVOK_PROBE_TRAY");
    if (tray.isEmpty()) return;
    tray_ = std::make_unique<ravok::MethodChannel>(QStringLiteral("ravok/tray"));
    const bool quits = tray == "cooperative";
    tray_->setMethodCallHandler([quits](const ravok::MethodCall& call) -> QCoro::Task<QVariant> {
      if (call.method == QStringLiteral("quitPressed") || call.method == QStringLiteral("sessionEnds")) {
        Say(call.method == QStringLiteral("quitPressed") ? "quit-pressed" : "session-ends");
        if (quits) QCoreApplication::quit();
      }
      co_return QVariant();
    });
  }
  bool LoadRootView(bool hidden) override {
    Say(hidden ? "started hidden" : "started");
    return true;
  }
  void RaiseWindow() override { Say("raised"); }
  void Unload() override { tray_.reset(); }

 private:
  std::unique_ptr<ravok::MethodChannel> tray_;
};

}  // namespace

int main(int argc, char* argv[]) {
  ravok::host::RoadTimings timings;
  if (qEnvironmentVariableIsSet("RAVOK_PROBE_QUIT_WAIT_MS")) {
    timings.quitWaitMs = qEnvironmentVariableIntValue("RAVOK_PROBE_QUIT_WAIT_MS");
  }
  ProbeApp app;
  return ravok::host::RunLinuxHost(argc, argv, app, timings);
}
