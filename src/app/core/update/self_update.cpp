/*
 * Folds the updater's events and the user's answers into one state value. Each transition copies
 * the current state with some fields changed and hands it to set(), which stores it and signals.
 * The user's answers change the state before they call the runner, so the page reacts without
 * waiting. Without a runner the coroutines return at once.
 */
#include "core/update/self_update.h"

#include <QPointer>

namespace ravok::update {
namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// Each test asks whether a field was given, not whether it is true: {.ready = false} is present
// and clears ready, while the fields left out keep their values.
SelfUpdateState SelfUpdateState::copyWith(const Changes& c) const {
  SelfUpdateState next = *this;
  if (c.available) next.available = *c.available;
  if (c.ready) next.ready = *c.ready;
  if (c.version) next.version = *c.version;
  if (c.updating) next.updating = *c.updating;
  if (c.failed) next.failed = *c.failed;
  if (c.fromPrompt) next.fromPrompt = *c.fromPrompt;
  return next;
}

// All values go into one arg() call, which substitutes in a single pass, so a version text
// containing something like "%4" is not filled in again.
QString SelfUpdateState::toString() const {
  return QStringLiteral(
             "SelfUpdateState(available: %1, ready: %2, version: %3, updating: %4, failed: %5, "
             "fromPrompt: %6)")
      .arg(flag(available), flag(ready), version.value_or(QStringLiteral("null")), flag(updating), flag(failed),
           flag(fromPrompt));
}

SelfUpdate::SelfUpdate(std::unique_ptr<SelfUpdateRunner> runner, QUrl downloadAddress, QObject* parent)
    : QObject(parent), runner_(std::move(runner)), downloadAddress_(std::move(downloadAddress)) {}

SelfUpdate::~SelfUpdate() = default;

std::unique_ptr<SelfUpdateRunner> SelfUpdate::forThisPlatform(lifecycle::WindowManager& window) {
#ifdef Q_OS_WIN
  return WindowsSelfUpdater::forThisApp(window);
#else
  (void)window;
  return nullptr;
#endif
}

// An equal state is dropped without a signal. The new one is stored before stateChanged(), so a
// slot that reads state() sees it.
void SelfUpdate::set(SelfUpdateState next) {
  if (next == state_) return;
  state_ = std::move(next);
  emit stateChanged();
}

QCoro::Task<void> SelfUpdate::start() {
  if (!runner_) co_return;
  QPointer<SelfUpdate> self(this);
  // Named first: g++ 12 destroys a capturing lambda temporary twice beside a co_await.
  SelfUpdateRunner::Listener listener = [self](const QString& event, const QString& detail) {
    if (self) self->fromRunner(event, detail);
  };
  // The listener goes in before the state is asked for, so an event raised between the two calls
  // is not lost.
  co_await runner_->start(std::move(listener));
  if (!self) co_return;
  const QVariantMap map = co_await runner_->state();
  if (!self) co_return;
  // Only a real bool counts: a missing key or the text "true" reads as false.
  auto isTrue = [&map](const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::Bool && v.toBool();
  };
  // Built on the state as it is now, after both waits, so updating, failed and fromPrompt keep
  // what events or the user set meanwhile.
  SelfUpdateState next = state_.copyWith({.available = isTrue("available"), .ready = isTrue("ready")});
  const QVariant version = map.value(QStringLiteral("version"));
  // Assigned directly because copyWith() cannot clear the version, and a runner that reports none
  // must reset it.
  next.version = version.typeId() == QMetaType::QString ? std::optional<QString>(version.toString()) : std::nullopt;
  set(std::move(next));
}

void SelfUpdate::fromRunner(const QString& event, const QString& detail) {
  if (event == QLatin1String("started")) {
    set(state_.copyWith({.available = true}));
  } else if (event == QLatin1String("ready")) {
    // A "ready" during an install is ignored: it would bring the prompt back and wipe fromPrompt,
    // which closeFailedPrompt() needs if that install fails.
    if (state_.updating) return;
    set(state_.copyWith({.ready = true, .version = detail, .failed = false, .fromPrompt = false}));
  } else if (event == QLatin1String("dismissed")) {
    set(state_.copyWith({.ready = false}));
  } else if (event == QLatin1String("failed")) {
    set(state_.copyWith({.updating = false, .failed = true}));
  }
}

QCoro::Task<void> SelfUpdate::install() { co_await installAsked(false); }

QCoro::Task<void> SelfUpdate::installFromPrompt() { co_await installAsked(true); }

QCoro::Task<void> SelfUpdate::installAsked(bool fromPrompt) {
  if (!runner_ || !state_.available) co_return;
  set(state_.copyWith({.ready = false, .updating = true, .failed = false, .fromPrompt = fromPrompt}));
  QPointer<SelfUpdate> self(this);
  const bool asked = co_await runner_->install();
  // A refusal by the runner is turned into a failure here. When it accepts, updating stays true
  // until a "failed" event arrives. fromPrompt is kept in both cases.
  if (self && !asked) set(state_.copyWith({.updating = false, .failed = true}));
}

QCoro::Task<void> SelfUpdate::later() {
  if (!runner_ || !state_.ready) co_return;
  set(state_.copyWith({.ready = false}));
  co_await runner_->later();
}

QCoro::Task<void> SelfUpdate::closeFailedPrompt() {
  if (!runner_) co_return;
  const SelfUpdateState& s = state_;
  // Acts only on a failed install that began in the prompt. With failed and fromPrompt both true
  // and the rest false it goes on; a failure begun on the page has fromPrompt false and stays
  // visible.
  if (s.ready || !s.fromPrompt || s.updating || !s.failed) co_return;
  set(state_.copyWith({.failed = false, .fromPrompt = false}));
  co_await runner_->later();
}

}  // namespace ravok::update
