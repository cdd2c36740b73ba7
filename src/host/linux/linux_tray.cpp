/*
 * Connects the tray rules in TrayChannel to Qt objects in both directions. The channel's orders
 * come in through LinuxTrayOps, which turns them into icon, timer and event-loop calls, while icon
 * choices and session signals go back to the channel through the connections made in the LinuxTray
 * constructor. State holds the operations, the channel and the session watcher together, and
 * Attach must follow their construction, since the operations need the channel for the icon's
 * labels and for retries.
 */
#include "linux/linux_tray.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <optional>

#include "core/tray/linux/session_end_watch.h"
#include "core/tray/linux/system_tray_icon.h"
#include "core/tray_channel.h"
#include "linux/autostart.h"

namespace ravok::host {
namespace {

// A nested loop's exit code that only its own time-out uses.
constexpr int kPumpTimedOut = -0x5256;

class LinuxTrayOps final : public TrayOps {
 public:
  LinuxTrayOps(std::function<void()> raise, std::function<bool()> trayAvailable, QString programPath)
      : raise_(std::move(raise)), trayAvailable_(std::move(trayAvailable)), programPath_(std::move(programPath)) {
    if (!trayAvailable_) trayAvailable_ = &tray::SystemTrayIcon::available;
    retry_.setSingleShot(true);
    clock_.start();
  }

  // The channel is built on a reference to these operations, so its pointer can only come
  // afterwards. Show and the retry time-out use it unchecked: attach before the icon is first
  // shown.
  void Attach(TrayChannel* channel) {
    channel_ = channel;
    QObject::connect(&retry_, &QTimer::timeout, [this] { channel_->OnRetryTimer(); });
  }
  tray::SystemTrayIcon& icon() { return icon_; }

  bool AddIcon(const std::u16string& tooltip) override {
    if (!trayAvailable_()) return false;
    Show(tooltip);
    return true;
  }
  bool ModifyIcon(const std::u16string& tooltip) override {
    if (!icon_.shown()) return false;
    Show(tooltip);
    return true;
  }
  void SetIconVersion4() override {}
  void DeleteIcon() override { icon_.remove(); }
  void StartRetryTimer(uint32_t ms) override { retry_.start(int(ms)); }
  void StopRetryTimer() override { retry_.stop(); }
  // The desktop draws the icon's menu itself, from the labels given with the icon.
  void ShowMenu(const std::u16string&, const std::u16string&, int, int) override {}
  void RestoreAndFocus() override {
    if (raise_) raise_();
  }
  bool SetStartWithWindows(bool on) override { return on ? WriteAutostartEntry(programPath_) : RemoveAutostartEntry(); }

  // The end-of-session pump over a nested loop: a quit of the application ends the loop early.
  uint64_t TickMs() override { return uint64_t(clock_.elapsed()); }
  // Waits up to `ms` while events are still handled. An application quit also ends this nested
  // loop and gives its code as the result: after exit(0), exec returns 0, which differs from
  // kPumpTimedOut, so 0 is kept for TakeMessage.
  void WaitForMessages(uint32_t ms) override {
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, [&loop] { loop.exit(kPumpTimedOut); });
    const int code = loop.exec();
    if (code != kPumpTimedOut) quitCode_ = code;
  }
  Taken TakeMessage(int& exitCode) override {
    if (!quitCode_) return Taken::Nothing;
    // Empties the slot, so one quit is reported once and the next call finds nothing.
    exitCode = *std::exchange(quitCode_, std::nullopt);
    return Taken::Quit;
  }
  void PostQuit(int exitCode) override { QCoreApplication::exit(exitCode); }

 private:
  void Show(const std::u16string& tooltip) {
    icon_.show(QString::fromStdU16String(tooltip), QString::fromStdU16String(channel_->openLabel()),
               QString::fromStdU16String(channel_->quitLabel()));
  }

  std::function<void()> raise_;
  std::function<bool()> trayAvailable_;
  QString programPath_;
  TrayChannel* channel_ = nullptr;
  tray::SystemTrayIcon icon_;
  QTimer retry_;
  QElapsedTimer clock_;
  std::optional<int> quitCode_;
};

}  // namespace

struct LinuxTray::State {
  // Member order matters: the channel refers to ops, and destruction in reverse takes the session
  // watcher first, then the channel, then ops. Messenger and application are dereferenced here and
  // must not be null.
  State(const Parts& parts)
      : ops(parts.raise, parts.trayAvailable, parts.programPath),
        channel(*parts.messenger, ops, 0),
        session(*parts.application) {}
  LinuxTrayOps ops;
  TrayChannel channel;
  tray::SessionEndWatch session;
};

LinuxTray::LinuxTray(Parts parts) : state_(std::make_unique<State>(parts)) {
  State* s = state_.get();
  s->ops.Attach(&s->channel);
  QObject::connect(&s->ops.icon(), &tray::SystemTrayIcon::openChosen, [s] { s->channel.OnCommand(kOpenCommand); });
  QObject::connect(&s->ops.icon(), &tray::SystemTrayIcon::quitChosen, [s] { s->channel.OnCommand(kQuitCommand); });
  QObject::connect(&s->session, &tray::SessionEndWatch::sessionEnding, [s] { s->channel.OnQueryEndSession(); });
  QObject::connect(&s->session, &tray::SessionEndWatch::sessionContinues, [s] { s->channel.OnEndSession(false); });
  auto appHasTray = std::move(parts.appHasTray);
  // An empty appHasTray counts as a tray being present, so the channel handles the end.
  QObject::connect(&s->session, &tray::SessionEndWatch::sessionEnds, [s, appHasTray] {
    // Without the app's tray nobody would quit: the process must still end with the session.
    if (appHasTray && !appHasTray()) return QCoreApplication::quit();
    s->channel.OnEndSession(true);
  });
}

LinuxTray::~LinuxTray() = default;

tray::SystemTrayIcon& LinuxTray::icon() { return state_->ops.icon(); }
tray::SessionEndWatch& LinuxTray::session() { return state_->session; }

}  // namespace ravok::host
