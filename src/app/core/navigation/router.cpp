/*
 * Turns navigation calls into changes of keyed page stacks. A call that names a location first
 * goes through resolve, which follows redirects to a match; the match then replaces stacks through
 * show or adds a page, and changed() is emitted. The shell is one page on the root stack while its
 * content lives in branches_, so the root stack and currentBranch_ together decide what is on top.
 */
#include "core/navigation/router.h"

namespace ravok::navigation {
namespace {

// Redirects that send a navigation on and on are a broken table; stop after so many.
constexpr int kRedirectLimit = 10;

}  // namespace

Router::Router(SessionView session, QObject* parent) : QObject(parent), session_(std::move(session)) {}

// Each redirect, global or route-level, starts the loop again, so the target of a route's redirect
// passes the global one too. The extra stays the same across hops. After ten redirects there is no
// result, and go, push and pushReplacement then leave the stacks alone.
std::optional<std::pair<QString, RouteMatch>> Router::resolve(QString location, const QVariant& extra) const {
  for (int hops = 0; hops < kRedirectLimit; ++hops) {
    const RouteSession state = session_ ? session_() : RouteSession{};
    if (const auto global = authRedirect(state.signedIn, pathOf(location), state.restoring)) {
      location = *global;
      continue;
    }
    RouteMatch match = matchLocation(location, extra);
    if (match.redirect) {
      location = *match.redirect;
      continue;
    }
    return std::make_pair(location, std::move(match));
  }
  return std::nullopt;
}

QList<StackPage> Router::pagesOf(const QList<RoutePage>& pages) {
  QList<StackPage> out;
  for (const RoutePage& page : pages) out << StackPage{nextKey_++, page};
  return out;
}

StackPage Router::shellPage(const RoutePage& branchTop) {
  RoutePage shell;
  shell.page = kShellPage;
  shell.location = branchTop.location;
  shell.params = branchTop.params;
  // While the shell shows it stays one page, so that its view keeps every branch's pages.
  const bool shellShows = !root_.isEmpty() && root_.first().route.page == kShellPage;
  return StackPage{shellShows ? root_.first().key : nextKey_++, shell};
}

// A branch match leaves the other branches' pages in place, and a match outside the shell leaves
// all of them for a later goBranch.
void Router::show(const RouteMatch& match) {
  if (match.branch >= 0) {
    branches_[match.branch] = pagesOf(match.pages);
    currentBranch_ = match.branch;
    root_ = {shellPage(match.pages.last())};
  } else {
    root_ = pagesOf(match.pages);
  }
}

void Router::go(const QString& location, const QVariant& extra) {
  const auto resolved = resolve(location, extra);
  if (!resolved) return;
  show(resolved->second);
  emit changed();
}

void Router::push(const QString& location, const QVariant& extra) {
  const auto resolved = resolve(location, extra);
  if (!resolved) return;
  const RouteMatch& match = resolved->second;
  if (match.branch >= 0) {
    if (!shellOnTop()) {
      show(match);
    } else {
      // Only the innermost page is pushed; the match's parent pages would otherwise lie between it
      // and the page the user came from.
      branches_[match.branch] << StackPage{nextKey_++, match.pages.last()};
      currentBranch_ = match.branch;
    }
  } else if (root_.isEmpty()) {
    show(match);
  } else {
    root_ << StackPage{nextKey_++, match.pages.last()};
  }
  emit changed();
}

// Swaps the top page only where another lies below it on the same stack; otherwise the whole match
// is shown, parents included.
void Router::pushReplacement(const QString& location, const QVariant& extra) {
  const auto resolved = resolve(location, extra);
  if (!resolved) return;
  const RouteMatch& match = resolved->second;
  const StackPage page{nextKey_++, match.pages.last()};
  if (match.branch >= 0 && shellOnTop() && match.branch == currentBranch_ && branches_[currentBranch_].size() > 1) {
    branches_[currentBranch_].last() = page;
  } else if (match.branch < 0 && root_.size() > 1) {
    root_.last() = page;
  } else {
    show(match);
  }
  emit changed();
}

bool Router::canPop() const {
  if (root_.size() > 1) return true;
  return shellOnTop() && branches_[currentBranch_].size() > 1;
}

void Router::pop() {
  if (root_.size() > 1) {
    root_.removeLast();
  } else if (shellOnTop() && branches_[currentBranch_].size() > 1) {
    branches_[currentBranch_].removeLast();
  } else {
    return;
  }
  emit changed();
}

void Router::goBranch(int branch, bool initialLocation) {
  if (branch < 0 || branch >= kBranchCount) return;
  if (initialLocation || branches_[branch].isEmpty()) {
    const auto resolved = resolve(branchRoots().at(branch), {});
    if (!resolved || resolved->second.branch != branch) {
      if (resolved) show(resolved->second);
      emit changed();
      return;
    }
    branches_[branch] = pagesOf(resolved->second.pages);
  }
  currentBranch_ = branch;
  // Pages lying over the shell are dropped here; a shell alone on the root stack keeps its page.
  if (!shellOnTop() || root_.size() > 1) root_ = {shellPage(branches_[branch].last().route)};
  emit changed();
}

void Router::refresh() {
  const RouteSession state = session_ ? session_() : RouteSession{};
  const QString location = topLocationOf(*this);
  // Without a redirect the stacks stay as they are, because going to the location again would
  // rebuild its pages without their extras.
  if (!authRedirect(state.signedIn, pathOf(location), state.restoring)) {
    if (root_.isEmpty()) go(location);
    return;
  }
  go(location);
}

// The pointer leads into a stack's list, so it holds only until the stacks next change.
const StackPage* Router::topPage() const {
  if (root_.isEmpty()) return nullptr;
  if (shellOnTop() && !branches_[currentBranch_].isEmpty()) return &branches_[currentBranch_].last();
  return &root_.last();
}

QString topLocationOf(const Router& router) {
  const StackPage* top = router.topPage();
  return top ? top->route.location : QStringLiteral("/");
}

}  // namespace ravok::navigation
