/*
 * Runs a bulk action behind a confirmation. trigger starts a detached coroutine that builds the
 * texts, waits for the answer and then calls the script's `run`. The object may be destroyed
 * during that wait, so it is followed through a QPointer.
 */
#include "shared/design/widgets/bulk_verb.h"

#include <QPointer>

#include "core/base/log.h"
#include "core/base/task.h"
#include "shared/design/design_log.h"
#include "shared/design/overlays/qml_overlay_presenter.h"

namespace ravok::design {

namespace {

QCoro::Task<void> confirmThroughPresenter(QPointer<BulkVerb> verb, QmlOverlayPresenter* presenter, int count) {
  if (verb) co_await verb->confirmAndRun(*presenter, count);
}

}  // namespace

QString BulkVerb::textFor(const QJSValue& function, int count) const {
  return function.isCallable() ? function.call({count}).toString() : QString();
}

QCoro::Task<bool> BulkVerb::confirmAndRun(OverlayPresenter& presenter, int count) {
  QPointer<BulkVerb> self(this);
  ConfirmSpec overlay;
  overlay.title = textFor(titleFor_, count);
  overlay.message = textFor(messageFor_, count);
  overlay.confirmLabel = label_;
  overlay.destructive = true;
  const bool confirmed = co_await presenter.showConfirm(std::move(overlay));
  // `self` is tested before `run_`, since touching a member of a destroyed verb would be invalid.
  if (!confirmed || !self || !self->run_.isCallable()) co_return false;
  const QJSValue result = self->run_.call();
  if (result.isError()) log::failure(logCategory(), QStringLiteral("Bulk verb"), result.toString());
  // True means `run` was called; a script error is logged and still gives true.
  co_return true;
}

void BulkVerb::trigger(int count) {
  QmlOverlayPresenter* presenter = QmlOverlayPresenter::current();
  if (!presenter) return;
  runDetached(QStringLiteral("Bulk verb"), confirmThroughPresenter(this, presenter, count));
}

}  // namespace ravok::design
