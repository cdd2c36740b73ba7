/*
 * Holds what the root of the window shows: the pages, the update and suspension gates over them,
 * and the helpers that run only while both gates are open. The `follow…` methods each recompute
 * one flag from the stores or the router and act only when it changed, so they may be called at
 * any time. Parts can come with the constructor or later through `attach`; both paths end in
 * `takeParts`.
 */
#include "app/root_view_model.h"

#include "shared/design/links/support_line.h"

namespace ravok::app {

RootViewModel::RootViewModel(RootViewParts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      overlays_(std::make_unique<design::QmlOverlayPresenter>(parts_.clock ? *parts_.clock : Clock::system())),
      prompt_(std::make_unique<gates::UpdatePromptViewModel>(parts_.promptActions, parts_.downloadAddress)) {
  design::QmlOverlayPresenter::install(overlays_.get());
  takeParts();
}

void RootViewModel::takeParts() {
  if (parts_.supportAddress.isEmpty()) parts_.supportAddress = design::supportMailAddress();
  // The old installation goes first: it uninstalls the kit on its way out.
  threadKit_.reset();
  threadKit_ = std::make_unique<ThreadKitInstallation>(*overlays_, parts_.threadKit);
  if (parts_.router && parts_.pages) {
    pages_ = std::make_unique<RouterPagesModel>(*parts_.router, *parts_.pages);
    connect(parts_.router, &navigation::Router::changed, this, &RootViewModel::followLaunching);
  }
  if (parts_.tabUpdate)
    tabPrompt_ = std::make_unique<gates::TabUpdatePromptViewModel>(*parts_.tabUpdate, parts_.reloadTab);
  if (parts_.router && (parts_.call || parts_.voice))
    voiceBarHost_ = std::make_unique<home::VoiceBarHostViewModel>(*parts_.router, parts_.call, parts_.voice);
  if (parts_.updates) connect(parts_.updates, &network::AppUpdateStore::changed, this, &RootViewModel::followUpdates);
  if (parts_.suspension)
    connect(parts_.suspension, &session::AccountSuspensionStore::changed, this, &RootViewModel::followSuspension);
  // The signals report only later changes, so the present state is read once by hand; this also
  // catches what a restore begun in `attach` has already changed. `followGatesBelow` needs its own
  // call, as the two before it return early when their gate stays as it was.
  followUpdates();
  followSuspension();
  followGatesBelow();
  followLaunching();
}

void RootViewModel::followLaunching() {
  const bool launching = pages_ && parts_.router && navigation::topLocationOf(*parts_.router) == QStringLiteral("/");
  if (launching == launching_) return;
  launching_ = launching;
  emit launchingChanged();
}

void RootViewModel::followGatesBelow() {
  const bool below = !updateRequired_ && !suspended_ && parts_.call && parts_.router;
  if (!below) {
    incomingCalls_.reset();  // stops its followers
  } else if (!incomingCalls_) {
    // A call already ringing when the gate opens brings its page after the first frame.
    incomingCalls_ = std::make_unique<home::IncomingCallObserver>(
        *parts_.call, *parts_.router,
        parts_.callFollowers ? parts_.callFollowers() : QList<std::shared_ptr<home::CallFollower>>{});
  }
}

void RootViewModel::attach(RootViewParts parts) {
  // `takeParts` connects to the router and stores, so a second run over live ones would leave
  // doubled connections. Only a model made without these parts may be attached to.
  Q_ASSERT(!pages_ && !parts_.updates && !parts_.suspension);
  // The clock stays the overlays' one.
  if (!parts.clock) parts.clock = parts_.clock;
  parts_ = std::move(parts);
  // The bare prompt may be bound already: it goes after the view has let go of it.
  std::unique_ptr<gates::UpdatePromptViewModel> bare = std::exchange(
      prompt_, std::make_unique<gates::UpdatePromptViewModel>(parts_.promptActions, parts_.downloadAddress));
  prompt_->show(selfUpdate_);
  // The restore first: it reads the stored session and sends its first request before the pages
  // and what lies beneath them are made, which then runs while the service answers.
  if (built_) restoreOnce();
  takeParts();
  emit partsChanged();
  bare.release()->deleteLater();
}

RootViewModel::~RootViewModel() {
  // The gate pages are made without a parent, so they are deleted here, before the members they
  // were built from go.
  delete updatePage_.data();
  delete suspendedPage_.data();
}

void RootViewModel::quit() {
  if (parts_.quit) parts_.quit();
}

void RootViewModel::built() {
  built_ = true;
  restoreOnce();
}

// `built` and `attach` may come in either order. Without a restore function the flag stays unset,
// so the later call can still restore; it is set before the call, so re-entry does nothing.
void RootViewModel::restoreOnce() {
  if (restored_ || !parts_.restoreSession) return;
  restored_ = true;
  parts_.restoreSession();
}

void RootViewModel::followUpdates() {
  const bool required = parts_.updates && parts_.updates->value().has_value();
  // Compares presence only: another value arriving while the gate is closed keeps the page already
  // made.
  if (required == updateRequired_) return;
  if (required) {
    if (updatePage_) updatePage_->deleteLater();
    updatePage_ = new gates::UpdatePageViewModel(*parts_.updates->value(), parts_.pageActions);
    updatePage_->show(selfUpdate_);
  }
  updateRequired_ = required;
  followGatesBelow();
  emit gatesChanged();
}

void RootViewModel::followSuspension() {
  const bool suspended = parts_.suspension && parts_.suspension->value().has_value();
  if (suspended == suspended_) return;
  if (suspended) {
    if (suspendedPage_) suspendedPage_->deleteLater();
    Clock& clock = parts_.clock ? *parts_.clock : Clock::system();
    suspendedPage_ = new gates::SuspendedPageViewModel(*parts_.suspension->value(), parts_.suspendedHooks,
                                                       parts_.supportAddress, clock);
    suspendedPage_->setSigningOut(signingOut_);
  } else if (suspendedPage_) {
    suspendedPage_->stop();
  }
  suspended_ = suspended;
  followGatesBelow();
  emit gatesChanged();
}

void RootViewModel::showSelfUpdate(const update::SelfUpdateState& state) {
  // Kept so that a prompt or update page made later starts from the latest state.
  selfUpdate_ = state;
  prompt_->show(state);
  if (updatePage_) updatePage_->show(state);
}

void RootViewModel::sessionChanged(bool signedOut, bool signingOut) {
  signingOut_ = signingOut;
  if (suspendedPage_) suspendedPage_->setSigningOut(signingOut);
  if (signedOut && parts_.suspension && parts_.suspension->value()) parts_.suspension->lift();
}

}  // namespace ravok::app
