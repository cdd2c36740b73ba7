#pragma once
// The app's locations: which screen each shows (37 top-level routes in match order, the children
// of "/auth", the shell's four branches), the fallbacks of routes that need an extra, the global
// redirect by session state and the test for the home shell's own locations.
//
// Pure functions; any thread. A location is a slash-separated path, optionally with a query (which
// matching ignores); a segment of a route that begins with a colon is a path parameter, decoded
// from percent-encoding; a missing parameter reads as the empty text.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace ravok::navigation {

// The shell's branches, in order, and their root locations.
inline constexpr int kBranchCount = 4;
const QStringList& branchRoots();  // "/home", "/friends", "/servers", "/settings"

// One page of a match, as the screen that shows it gets it.
struct RoutePage {
  QString page;        // the screen: "SignInPage", "ServerListPage", "NotFoundPage", ...
  QString location;    // the location this page stands for ("/auth" under "/auth/register")
  QVariantMap params;  // the path parameters
  QVariant extra;      // what the screen gets after the route's fallback
  bool fullScreenDialog = false;
};

struct RouteMatch {
  QList<RoutePage> pages;           // outermost first: a parent route before its child
  int branch = -1;                  // the shell's branch the pages belong to; -1 outside the shell
  bool notFound = false;            // no route matched: the not-found page
  std::optional<QString> redirect;  // a route-level redirect (an account route without its extra)
};

// The path of a location, without query or fragment.
QString pathOf(const QString& location);

// The match of `location` with `extra`. No route: notFound with the not-found page for it.
RouteMatch matchLocation(const QString& location, const QVariant& extra = {});

// Where the session state sends a navigation to `location` (its path), or none to stay.
std::optional<QString> authRedirect(bool signedIn, const QString& location, bool restoring);

// The home shell's own locations: the four branch roots and one server's workspace.
bool isShellLocation(const QString& location);

}  // namespace ravok::navigation
