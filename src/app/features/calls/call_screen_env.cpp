/*
 * Holds the steps call screens share: texts and failure toasts, leaving through the lock screen,
 * the microphone notice, the exit and the duration line. CallScreenExit defers its work by one
 * clock turn and then until the page is on top, so navigation does not run inside the call that
 * asked for it. Since the screen or the holder may vanish meanwhile, delayed steps check a
 * QPointer first.
 */
#include "features/calls/call_screen_env.h"

#include "core/base/task.h"
#include "features/calls/call_screen_rules.h"

namespace ravok::callscreens {

l10n::AppLocalizations CallScreenEnv::texts() const {
  // Looked up on each call, so a changed language applies to the next text; English serves when no
  // locale is known.
  const QString locale = translations ? translations->localeName() : QString();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

void CallScreenEnv::toastFailure(const QString& line) const {
  if (overlays && !line.isEmpty()) overlays->showToast(line, true, QStringLiteral("call-toast"));
}

QCoro::Task<void> leaveCallScreen(QPointer<QObject> screen, callbridge::LockScreen& lockScreen,
                                  std::function<void()> leave) {
  if (lockScreen.locked()) {
    const bool unlocked = co_await lockScreen.unlock();
    // A device that stays locked keeps the call screen where it is.
    if (!unlocked) co_return;
  }
  if (screen && leave) leave();
}

QCoro::Task<void> showMicDeniedNotice(const CallScreenEnv& env) {
  if (!env.overlays) co_return;
  const l10n::AppLocalizations texts = env.texts();
  design::ConfirmSpec notice;
  notice.title = texts.text("callMicBlockedTitle");
  notice.message = micDeniedLine(texts);
  notice.confirmLabel = texts.text("callOpenSettings");
  notice.cancelLabel = texts.text("callNotNow");
  notice.confirmKey = QStringLiteral("mic-denied-open-settings");
  notice.cancelKey = QStringLiteral("mic-denied-not-now");
  notice.destructive = false;
  // Taken before the wait, because env is a reference and its owner may be gone when the dialog
  // closes; env is not read after that.
  QPointer<CallBloc> bloc(env.bloc);
  const bool open = co_await env.overlays->showConfirm(std::move(notice));
  if (open && bloc) bloc->add(CallMicSettingsRequested{});
}

CallScreenExit::CallScreenExit(const CallScreenEnv& env, QObject* parent) : QObject(parent), env_(env) {}

void CallScreenExit::handOver(std::function<void()> ended) {
  QPointer<CallScreenExit> self(this);
  turn_ = env_.clock->singleShot(Millis(0), [self, ended] {
    if (!self) return;
    self->whenOnTop([self, ended] {
      // A leave() that began in the meantime wins over the hand-over.
      if (!self || self->leaving_) return;
      const calls::CallState now = self->env_.bloc->state().session.state;
      if (now == calls::CallState::connecting || now == calls::CallState::active) {
        self->env_.moves.replace(kActiveCallLocation);
      } else if (now == calls::CallState::ended && ended) {
        // Connected and ended in one turn (an answer that could not be sent): no screen is left
        // over the call.
        ended();
      }
    });
  });
}

// Later calls do nothing. The ended call's id is noted now, before the wait, so that leaveNow can
// tell that call from a newer one.
void CallScreenExit::leave() {
  if (leaving_) return;
  leaving_ = true;
  if (env_.bloc->state().session.state == calls::CallState::ended) endedCallId_ = env_.bloc->state().session.callId;
  QPointer<CallScreenExit> self(this);
  turn_ = env_.clock->singleShot(Millis(0), [self] {
    if (!self) return;
    self->whenOnTop([self] {
      if (self) self->leaveNow();
    });
  });
}

// Without an onTop check the page counts as on top. If it is covered and router changes cannot be
// heard, the step is dropped.
void CallScreenExit::whenOnTop(std::function<void()> step) {
  // At most one step waits at a time; a new one replaces the one before it.
  router_.cancel();
  if (!env_.moves.onTop || env_.moves.onTop()) {
    step();
    return;
  }
  // Another page lies on top: the step waits until it has gone.
  if (!env_.moves.routerChanges) return;
  QPointer<CallScreenExit> self(this);
  router_ = env_.moves.routerChanges([self, step] {
    // Router changes that leave the page covered are ignored, and the wait goes on.
    if (!self || (self->env_.moves.onTop && !self->env_.moves.onTop())) return;
    self->router_.cancel();
    step();
  });
}

void CallScreenExit::leaveNow() {
  if (left_) return;
  left_ = true;
  // Leaving may take this screen down with its page: what the reset needs is read first.
  QPointer<CallBloc> bloc(env_.bloc);
  const std::optional<QString> endedCallId = endedCallId_;
  const CallScreenMoves moves = env_.moves;
  // Going back is preferred; home is the way out when there is no page to return to.
  if (moves.canPop && moves.canPop()) {
    moves.pop();
  } else if (moves.go) {
    moves.go(kHomeLocation);
  }
  // A call that began meanwhile is not the one this screen showed: it is not reset.
  if (bloc && bloc->state().session.state == calls::CallState::ended && bloc->state().session.callId == endedCallId)
    bloc->add(CallReset{});
}

CallDuration::CallDuration(Clock& clock, l10n::Translations* translations, QObject* parent)
    : QObject(parent), clock_(clock), translations_(translations) {
  if (translations_) connect(translations_, &l10n::Translations::changed, this, &CallDuration::refresh);
}

// A running ticker is kept when the start changes, and the text is refreshed at once instead of at
// the next tick. Without a start the ticker stops.
void CallDuration::set(std::optional<qint64> startedAtMs, bool reconnecting) {
  startedAt_ = startedAtMs;
  reconnecting_ = reconnecting;
  if (startedAt_ && !ticker_.isActive()) {
    ticker_ = clock_.periodic(Millis(1000), [this] { refresh(); });
  } else if (!startedAt_) {
    ticker_.cancel();
  }
  refresh();
}

void CallDuration::refresh() {
  const QString locale = translations_ ? translations_->localeName() : QString();
  const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  // Computed from the clock, not by counting ticks, so a late tick adds no lasting error: a start
  // at 10000 ms read at 75000 ms is 65 seconds, however many ticks fired.
  const QString next = callDurationText(texts, startedAt_, clock_.nowMs(), reconnecting_);
  // The signal goes out only when the visible text differs.
  if (next == text_) return;
  text_ = next;
  emit textChanged();
}

}  // namespace ravok::callscreens
