#pragma once
// The app's router: the page stack of the root navigator and, below the shell's page, one page
// stack per branch of the home shell, moved by go (replace the stack with the location's match),
// push, push with replacement, pop and branch switches. Every navigation first passes the global
// redirect (by the session state the router reads through its session view), then the route-level
// redirects; refresh() re-runs the global redirect on the current location, and the composition
// calls it once when the router is made and again on every state of the session owner.
//
// The shell's page keeps its key for as long as it stays at the bottom of the root stack, whatever
// branch or location it shows, so that a view keyed by it keeps the branches' pages.
//
// A location that matches no route shows the not-found page. Pushing a location of the shell
// while the shell is on top pushes onto that branch's stack and shows the branch; anywhere else it
// goes there. Every change of the stacks signals changed().
//
// Main thread only. Views render the stacks (the root's, then the current branch's below the
// shell's page) and forward the user's navigation here; nothing fails.

#include <QObject>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>

#include "core/navigation/route_table.h"

namespace ravok::navigation {

// What the global redirect reads of the session.
struct RouteSession {
  bool signedIn = false;
  bool restoring = true;
};

// One page on a stack; `key` is unique for the router's life (views keep a page's state by it).
struct StackPage {
  quint64 key = 0;
  RoutePage route;
};

class Router final : public QObject {
  Q_OBJECT
 public:
  // The page of the shell on the root stack.
  static inline const QString kShellPage = QStringLiteral("NavigationShellPage");

  using SessionView = std::function<RouteSession()>;
  explicit Router(SessionView session, QObject* parent = nullptr);

  void go(const QString& location, const QVariant& extra = {});
  void push(const QString& location, const QVariant& extra = {});
  void pushReplacement(const QString& location, const QVariant& extra = {});
  bool canPop() const;
  void pop();
  // Shows a branch of the shell with its remembered stack, or with its root page alone when asked
  // for the initial location (or when it has none yet).
  void goBranch(int branch, bool initialLocation = false);
  // Re-runs the global redirect on the current location.
  void refresh();

  const QList<StackPage>& rootStack() const { return root_; }
  const QList<StackPage>& branchStack(int branch) const { return branches_.at(branch); }
  int currentBranch() const { return currentBranch_; }
  bool shellOnTop() const { return !root_.isEmpty() && root_.last().route.page == kShellPage; }
  // The page on top: the current branch's top while the shell is on top, else the root's.
  const StackPage* topPage() const;

 signals:
  void changed();

 private:
  // The location after the redirects, and its match; none when the redirects loop.
  std::optional<std::pair<QString, RouteMatch>> resolve(QString location, const QVariant& extra) const;
  QList<StackPage> pagesOf(const QList<RoutePage>& pages);
  StackPage shellPage(const RoutePage& branchTop);
  void show(const RouteMatch& match);

  SessionView session_;
  QList<StackPage> root_;
  std::array<QList<StackPage>, kBranchCount> branches_;
  int currentBranch_ = 0;
  quint64 nextKey_ = 1;
};

// The location the router shows: the matched location of its top page ("/" before anything).
QString topLocationOf(const Router& router);

}  // namespace ravok::navigation
