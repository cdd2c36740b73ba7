#pragma once
// What every call screen is given and the steps they share: the call holder, the clock, the texts,
// the overlays, the router's moves for this page, the device's lock screen; how a call screen
// leaves (over the lock screen, once its page is on top, resetting only a holder that still holds
// the ended call), how a ring screen hands over to the active call screen, the microphone-denied
// notice, and the call's duration line that ticks once a second.
//
// A call screen that ends while a dialog lies over it (its page not on top) leaves as soon as its
// page is on top again, and one made for a call that has already ended leaves at once: a screen
// must never stay over a call that is over.
//
// Main thread. Every step that waited checks that its screen still exists.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/callbridge/lock_screen.h"
#include "core/settings/voice_shortcuts.h"
#include "core/storage/audio_prefs.h"
#include "features/calls/bloc/call_bloc.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::callscreens {

inline const QString kActiveCallLocation = QStringLiteral("/calls/active");
inline const QString kHomeLocation = QStringLiteral("/home");

// What a call screen asks of the router.
struct CallScreenMoves {
  // Whether this screen's page is on top of the router's stacks.
  std::function<bool()> onTop;
  std::function<bool()> canPop;
  std::function<void()> pop;
  std::function<void(const QString&)> go;
  std::function<void(const QString&)> replace;
  std::function<void(const QString&)> push;
  // Every change of the router's stacks.
  std::function<Subscription(std::function<void()>)> routerChanges;
};

// The caller's name for the incoming screen: the face directory's (display name, else username),
// then the conversation's participant name. Either may fail.
class CallerNames {
 public:
  virtual ~CallerNames() = default;
  virtual QCoro::Task<std::optional<QString>> faceName(QString userId) = 0;
  virtual QCoro::Task<std::optional<QString>> conversationName(QString conversationId) = 0;
};

struct CallScreenEnv {
  CallBloc* bloc = nullptr;
  Clock* clock = &Clock::system();
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  CallScreenMoves moves;
  // None: the platform's (never locked on the desktop).
  callbridge::LockScreen* lockScreen = nullptr;
  CallerNames* names = nullptr;
  // None: push-to-talk is never on (no caption under the mute buttons).
  settings::PushToTalkService* pushToTalk = nullptr;
  // None: nobody is muted for this user (the peer's speaking ring always lights).
  storage::LocalAudioPrefs* audioPrefs = nullptr;

  l10n::AppLocalizations texts() const;
  void toastFailure(const QString& line) const;
};

// Runs `leave` once the device is unlocked (when it shows its lock screen), while `screen` exists.
QCoro::Task<void> leaveCallScreen(QPointer<QObject> screen, callbridge::LockScreen& lockScreen,
                                  std::function<void()> leave);

// The microphone-denied confirmation; its "Open settings" asks the holder for the microphone
// settings.
QCoro::Task<void> showMicDeniedNotice(const CallScreenEnv& env);

// A call screen's way out.
class CallScreenExit final : public QObject {
  Q_OBJECT
 public:
  explicit CallScreenExit(const CallScreenEnv& env, QObject* parent = nullptr);

  // On the next turn: the page is replaced by the active call screen while the call still connects
  // or runs; a call that ended meanwhile goes to `ended` instead.
  void handOver(std::function<void()> ended);
  // Back one page (or home) once the page is on top, then the holder is reset when it still holds
  // the ended call; a page under another waits until it is on top again.
  void leave();
  bool leaving() const { return leaving_; }
  bool left() const { return left_; }

 private:
  // Runs `step` now when the page is on top, else once it is on top again.
  void whenOnTop(std::function<void()> step);
  void leaveNow();

  const CallScreenEnv& env_;
  std::optional<QString> endedCallId_;
  bool leaving_ = false;
  bool left_ = false;
  TimerHandle turn_;
  Subscription router_;
};

// The call's duration line: "Reconnecting…" while reconnecting, else the time since the start,
// told again every second while a start is known; empty (the view keeps a 16 px placeholder)
// before it.
class CallDuration final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The call screens make their duration")
  Q_PROPERTY(QString text READ text NOTIFY textChanged FINAL)
  Q_PROPERTY(bool shown READ shown NOTIFY textChanged FINAL)

 public:
  CallDuration(Clock& clock, l10n::Translations* translations, QObject* parent = nullptr);

  void set(std::optional<qint64> startedAtMs, bool reconnecting);
  QString text() const { return text_; }
  bool shown() const { return !text_.isEmpty(); }
  bool ticking() const { return ticker_.isActive(); }

 signals:
  void textChanged();

 private:
  void refresh();

  Clock& clock_;
  QPointer<l10n::Translations> translations_;
  std::optional<qint64> startedAt_;
  bool reconnecting_ = false;
  QString text_;
  TimerHandle ticker_;
};

}  // namespace ravok::callscreens
