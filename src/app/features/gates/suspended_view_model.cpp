#include "features/gates/suspended_view_model.h"

namespace ravok::gates {
namespace {

// Owns what it needs: the page may go while the re-check waits.
QCoro::Task<void> runCheck(std::function<QCoro::Task<void>()> recheck, std::shared_ptr<bool> running) {
  try {
    co_await recheck();
  } catch (...) {
    // A refused or failed probe leaves the suspension as it is.
  }
  *running = false;
}

}  // namespace

SuspendedPageViewModel::SuspendedPageViewModel(const network::AccountSuspension& suspension, SuspendedPageHooks hooks,
                                               QString supportAddress, Clock& clock, Millis period, QObject* parent)
    : QObject(parent),
      reason_(suspension.reason.trimmed()),
      hooks_(std::move(hooks)),
      supportAddress_(std::move(supportAddress)) {
  timer_ = clock.periodic(period, [this] { check(); });
}

SuspendedPageViewModel::~SuspendedPageViewModel() = default;

void SuspendedPageViewModel::setSigningOut(bool signingOut) {
  if (signingOut == signingOut_) return;
  signingOut_ = signingOut;
  emit signingOutChanged();
}

void SuspendedPageViewModel::check() {
  if (*running_ || !hooks_.recheck) return;
  *running_ = true;
  runCheck(hooks_.recheck, running_);
}

void SuspendedPageViewModel::signOut() {
  if (!signingOut_ && hooks_.signOut) hooks_.signOut();
}

void SuspendedPageViewModel::writeToSupport() {
  if (hooks_.writeToSupport) hooks_.writeToSupport();
}

}  // namespace ravok::gates
