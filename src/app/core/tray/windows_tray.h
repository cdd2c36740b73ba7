#pragma once
// The tray controller: shows the host's tray icon with its two-entry menu in the effective language
// (re-labelled on every language change), turns a close request of the window into hiding it to
// the tray or into quitting, tells the user once that the app still runs, follows the menu's quit
// and the end of the desktop session into the quit, and keeps the host's start entry in step with
// the user's choice.
//
// A close request quits when keep running is off or the session is ending (between sessionEnding
// and sessionContinues), else hides the window; the first hide to the tray shows the still-running
// notice until one has once been shown (several closes share one notice under way). quitPressed and
// sessionEnds quit, and so does quit(); once quitting, close requests are ignored and the quit runs
// once.
//
// Main thread only. Lives for the app's life once started; the parts it is given must outlive it.

#include <QObject>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/shared_flight.h"
#include "core/lifecycle/listeners.h"
#include "core/tray/tray_icon.h"

namespace ravok::settings {
class EffectiveLanguage;
}

namespace ravok::tray {

class TrayPrefs;
class TrayWindow;

enum class CloseOutcome { hide, quit };

CloseOutcome closeOutcome(bool keepsRunning, bool sessionEnding);

class WindowsTray final : public QObject {
  Q_OBJECT
 public:
  struct Parts {
    MethodChannelTrayIcon* icon = nullptr;
    TrayWindow* window = nullptr;
    TrayPrefs* prefs = nullptr;
    settings::EffectiveLanguage* language = nullptr;
    // AppQuit::quit.
    std::function<QCoro::Task<void>()> quit;
    // Shows the still-running notice; true when it was shown. Never throws.
    std::function<QCoro::Task<bool>()> noticeClose;
    // Whether this tray keeps the start-with-the-session entry.
    bool ownsStartEntry = true;
  };

  explicit WindowsTray(Parts parts, QObject* parent = nullptr);
  ~WindowsTray() override;

  QCoro::Task<void> start();
  // The app's own quit (its shortcut): the same as the menu's.
  void quit() { onEvent(TrayEvent::quitPressed); }

  bool sessionEnding() const { return sessionEnding_; }
  bool quitting() const { return quitting_; }

 private:
  void onEvent(TrayEvent event);
  QCoro::Task<void> onClose();
  QCoro::Task<void> quitApp();
  QCoro::Task<void> showIcon();
  QCoro::Task<void> notice();

  Parts parts_;
  bool sessionEnding_ = false;
  bool quitting_ = false;
  lifecycle::Subscription closes_;
  SharedFlight<> noticeUnderWay_;
};

}  // namespace ravok::tray
