/*
 * Turns a location and its extra into the pages to stack, a redirect or the not-found page. Static
 * tables pair path patterns with small builders; matchLocation cuts the path into segments and
 * tries the routes in table order, first match winning, with the shell's branches tried between
 * two runs of the top routes. The matched route's builder then picks the page from the parameters
 * and the extra's type. authRedirect and isShellLocation judge the location's text without
 * consulting the route tables.
 */
#include "core/navigation/route_table.h"

#include <QUrl>
#include <functional>
#include <vector>

#include "core/navigation/route_args.h"
#include "core/navigation/sheet_page_push.h"

namespace ravok::navigation {
namespace {

// What a route shows for its parameters and extra: a page, or a redirect.
struct Built {
  QString page;
  QVariant extra;
  // When set, page stays empty and matchRoute adds no page for this route.
  std::optional<QString> redirect;
  bool fullScreenDialog = false;
};
using Build = std::function<Built(const QVariantMap& params, const QVariant& extra)>;

// A node of the table: its children match only the segments left over after its own pattern, and
// their pages are stacked above its page.
struct Route {
  QString pattern;  // absolute at the top, relative below a parent
  Build build;
  std::vector<Route> children;
};

template <typename T>
bool holds(const QVariant& extra) {
  // The type must be exactly T; nothing is converted, so a text extra does not pass for a struct,
  // and an absent extra holds none of them.
  return extra.metaType() == QMetaType::fromType<T>();
}

// The builder keeps the pointer, not a copy of the text, so the name has to outlive the tables.
// String literals do; the same goes for the builders below.
Build page(const char* name) {
  return [name](const QVariantMap&, const QVariant&) { return Built{QString::fromLatin1(name), {}, {}}; };
}
// An e-mail prefill: a text extra, else the empty text.
Build pageWithText(const char* name) {
  return [name](const QVariantMap&, const QVariant& extra) {
    return Built{QString::fromLatin1(name), QVariant(holds<QString>(extra) ? extra.toString() : QString()), {}};
  };
}
// The page when the extra is a T, else the redirect.
template <typename T>
Build needs(const char* name, const char* otherwise) {
  return [name, otherwise](const QVariantMap&, const QVariant& extra) {
    if (holds<T>(extra)) return Built{QString::fromLatin1(name), extra, {}};
    // For example, /auth/verify without a RegisterSuccess leads to /auth/register.
    return Built{{}, {}, QString::fromLatin1(otherwise)};
  };
}
// The page when the extra is a T, else the fallback page.
template <typename T>
Build orElse(const char* name, const char* fallback) {
  return [name, fallback](const QVariantMap&, const QVariant& extra) {
    if (holds<T>(extra)) return Built{QString::fromLatin1(name), extra, {}};
    // An extra of another type is dropped here, so the fallback page receives none.
    return Built{QString::fromLatin1(fallback), {}, {}};
  };
}
Build callPage(const char* name) {
  return [name](const QVariantMap&, const QVariant&) { return Built{QString::fromLatin1(name), {}, {}, true}; };
}

// Whatever came in, the page gets a CreateAccountPrefill: the given one, one holding just the
// e-mail from a text extra, or an empty one.
Built createAccount(const QVariantMap&, const QVariant& extra) {
  CreateAccountPrefill prefill;
  if (holds<CreateAccountPrefill>(extra)) {
    prefill = extra.value<CreateAccountPrefill>();
  } else if (holds<QString>(extra)) {
    prefill.email = extra.toString();
  }
  return Built{QStringLiteral("CreateAccountPage"), QVariant::fromValue(prefill), {}};
}

// The arguments are unpacked only to learn the channel's kind. The extra travels on in the form it
// came, so a ChannelPush keeps its members pointer. The ids in the path are not enough by
// themselves: without arguments the placeholder shows.
Built channel(const QVariantMap&, const QVariant& extra) {
  std::optional<ChannelRouteArgs> args;
  if (holds<ChannelPush>(extra)) args = extra.value<ChannelPush>().args;
  if (holds<ChannelRouteArgs>(extra)) args = extra.value<ChannelRouteArgs>();
  if (!args) return Built{QStringLiteral("ChannelPlaceholderPage"), {}, {}};
  return Built{args->kind == ChannelKind::secret ? QStringLiteral("SecretChannelPage") : QStringLiteral("ChannelPage"),
               extra,
               {}};
}

Built userProfile(const QVariantMap& params, const QVariant& extra) {
  if (holds<UserProfileArgs>(extra)) return Built{QStringLiteral("UserProfilePage"), extra, {}};
  // A bare link still works: /users/42 yields arguments with userId "42", no server context and
  // fromConversation false.
  UserProfileArgs args;
  args.userId = params.value(QStringLiteral("id")).toString();
  return Built{QStringLiteral("UserProfilePage"), QVariant::fromValue(args), {}};
}

// Built once, on the first call. Order matters where two patterns fit the same path, because the
// first match wins.
const std::vector<Route>& topRoutes() {
  static const std::vector<Route> routes = [] {
    std::vector<Route> r;
    r.push_back({"/", page("LaunchPage"), {}});
    r.push_back({"/auth",
                 pageWithText("SignInPage"),
                 {{"register", createAccount, {}},
                  {"verify", needs<RegisterSuccess>("CheckEmailPage", "/auth/register"), {}},
                  {"forgot", pageWithText("ForgotPasswordPage"), {}},
                  {"reset", needs<ResetArgs>("ResetPasswordPage", "/auth/forgot"), {}},
                  {"devices", needs<DevicePickerArgs>("DevicePickerPage", "/auth"), {}}}});
    // This and the join route stand ahead of the shell, whose /servers/:serverId would otherwise
    // take "create" or "join" for a server id.
    r.push_back({"/servers/create", page("CreateServerPage"), {}});
    r.push_back({"/servers/join", page("JoinServerPage"), {}});
    r.push_back({"/servers/join/:code", page("JoinServerPage"), {}});
    // From a bot link, or pushed with the add flow's body (`pushSheetPage`).
    r.push_back({"/servers/add-bot/:name", orElse<SheetPagePush>("BotAddPage", "BotAddPage"), {}});
    // A sheet's body as a page, pushed by whoever awaits its answer (`pushSheetPage`).
    r.push_back({"/override-form", orElse<SheetPagePush>("OverrideFormPage", "ServerListPage"), {}});
    // #7, the shell, is matched in its place by matchLocation.
    r.push_back({"/servers/:serverId/secret-channels/new",
                 orElse<SheetPagePush>("CreateSecretChannelPage", "ServerListPage"),
                 {}});
    r.push_back({"/servers/:serverId/invite", orElse<ServerRouteArgs>("ServerInvitePage", "ServerListPage"), {}});
    r.push_back({"/servers/:serverId/members", orElse<ServerRouteArgs>("ServerMembersPage", "ServerListPage"), {}});
    r.push_back({"/servers/:serverId/roles", orElse<ServerRouteArgs>("ServerRolesPage", "ServerListPage"), {}});
    r.push_back({"/servers/:serverId/bots/:botId", orElse<SheetPagePush>("ServerBotRoutePage", "ServerListPage"), {}});
    r.push_back({"/read-all", orElse<SheetPagePush>("ReadAllPage", "ServerListPage"), {}});
    r.push_back({"/servers/:serverId/channels/:channelId/info",
                 orElse<SheetPagePush>("SecretChannelInfoPage", "ServerListPage"),
                 {}});
    r.push_back({"/servers/:serverId/channels/:channelId/readers/add",
                 orElse<SheetPagePush>("AddReadersPage", "ServerListPage"),
                 {}});
    r.push_back({"/servers/:serverId/channels/:channelId/permissions",
                 orElse<ChannelRouteArgs>("ChannelOverridesPage", "ServerListPage"),
                 {}});
    r.push_back({"/servers/:serverId/channels/:channelId", channel, {}});
    static const char* const settings[][2] = {
        {"/settings/profile", "ProfilePage"},
        {"/settings/devices", "DeviceListPage"},
        {"/settings/privacy", "PrivacySettingsPage"},
        {"/settings/blocked", "BlockedUsersPage"},
        {"/settings/appearance", "AppearanceSettingsPage"},
        {"/settings/language", "LanguageSettingsPage"},
        {"/settings/media", "MediaSettingsPage"},
        {"/settings/voice-video", "VoiceVideoSettingsPage"},
        {"/settings/storage", "StorageSettingsPage"},
        {"/settings/notifications", "NotificationSettingsPage"},
        {"/settings/windows", "WindowsSettingsPage"},
        {"/settings/about", "AboutSettingsPage"},
        {"/settings/password", "ChangePasswordPage"},
        {"/settings/delete-account", "DeleteAccountPage"},
        {"/settings/bots", "YourBotsPage"},
    };
    for (const auto& [location, name] : settings) r.push_back({location, page(name), {}});
    r.push_back({"/group/create", page("CreateGroupPage"), {}});
    r.push_back({"/group/:id/info", page("GroupInfoPage"), {}});
    r.push_back({"/users/:id", userProfile, {}});
    // Has to precede /chat/:conversationId, which has as many segments and would read "start" as a
    // conversation id.
    r.push_back({"/chat/start", page("StartChatPage"), {}});
    r.push_back({"/chat/new/:participantId", page("NewChatPage"), {}});
    r.push_back({"/chat/:conversationId", page("ChatPage"), {}});
    r.push_back({"/voice/room", page("VoiceChannelRoomPage"), {}});
    r.push_back({"/calls/outgoing", callPage("OutgoingCallPage"), {}});
    r.push_back({"/calls/incoming", callPage("IncomingCallPage"), {}});
    r.push_back({"/calls/active", callPage("ActiveCallPage"), {}});
    return r;
  }();
  return routes;
}

// An index into topRoutes, so adding or removing a route among the first six means changing this
// number as well.
constexpr int kShellPosition = 6;  // the shell is matched after the first six routes

// A route's position here becomes the match's branch number, from 0 for /home to 3 for /settings;
// branchRoots names the same roots in the same order.
const std::vector<Route>& branchRoutes() {
  static const std::vector<Route> routes = {
      {"/home", page("ConversationListPage"), {}},
      {"/friends", page("FriendsPage"), {}},
      {"/servers",
       page("ServerListPage"),
       {{":serverId", orElse<ServerRouteArgs>("ServerPage", "ServerListPage"), {}}}},
      {"/settings", page("SettingsPage"), {}},
  };
  return routes;
}

// "/servers/42" splits into an empty text, "servers" and "42", and the first is dropped. A
// trailing slash leaves an empty last segment, so "/home/" does not match "/home".
QStringList segmentsOf(const QString& path) {
  if (path == QLatin1String("/")) return {};
  QStringList parts = path.split(QLatin1Char('/'));
  parts.removeFirst();  // before the leading slash
  return parts;
}

// Matches `route` (and its children) against `segments` from `at`; on success appends the pages.
bool matchRoute(const Route& route, const QStringList& segments, qsizetype at, const QVariant& extra,
                QVariantMap params, RouteMatch& out) {
  const QStringList pattern =
      route.pattern.startsWith(QLatin1Char('/')) ? segmentsOf(route.pattern) : route.pattern.split(QLatin1Char('/'));
  if (at + pattern.size() > segments.size()) return false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QString& part = segments[at + i];
    if (pattern[i].startsWith(QLatin1Char(':'))) {
      if (part.isEmpty()) return false;
      // Decoding comes after the split, so an escaped slash stays inside its parameter: "a%2Fb" is
      // one segment and arrives as "a/b".
      params.insert(pattern[i].mid(1), QUrl::fromPercentEncoding(part.toUtf8()));
    } else if (pattern[i] != part) {
      return false;
    }
  }
  const qsizetype next = at + pattern.size();
  // Each page is located by the part of the path matched so far: for /servers/42 the list page has
  // /servers and the server page /servers/42.
  const QString location = QLatin1Char('/') + segments.mid(0, next).join(QLatin1Char('/'));
  // Segments left over must be taken by a child; a route without a fitting child fails, so
  // /servers/join does not swallow /servers/join/abc.
  if (next < segments.size()) {
    for (const Route& child : route.children) {
      // A fresh result for each child keeps a failed attempt from leaving pages in out.
      RouteMatch inner;
      if (!matchRoute(child, segments, next, extra, params, inner)) continue;
      // The parent page stands below its child, with the child's parameters known to both.
      const Built parent = route.build(params, QVariant());
      out.pages << RoutePage{parent.page, location, params, parent.extra, parent.fullScreenDialog};
      out.pages << inner.pages;
      // A redirecting child adds no page, but its parent is already in the list, so pages may be
      // non-empty beside a redirect.
      out.redirect = inner.redirect;
      return true;
    }
    return false;
  }
  const Built built = route.build(params, extra);
  if (built.redirect) {
    out.redirect = built.redirect;
    return true;
  }
  out.pages << RoutePage{built.page, location, params, built.extra, built.fullScreenDialog};
  return true;
}

// Tries the routes from `from` up to but not including `to`, each from the first segment and with
// no parameters yet.
bool matchIn(const std::vector<Route>& routes, std::size_t from, std::size_t to, const QStringList& segments,
             const QVariant& extra, RouteMatch& out) {
  for (std::size_t i = from; i < to && i < routes.size(); ++i) {
    if (matchRoute(routes[i], segments, 0, extra, {}, out)) return true;
  }
  return false;
}

}  // namespace

const QStringList& branchRoots() {
  static const QStringList roots{QStringLiteral("/home"), QStringLiteral("/friends"), QStringLiteral("/servers"),
                                 QStringLiteral("/settings")};
  return roots;
}

// Drops the query and fragment: "/home?tab=1#top" becomes "/home", and "?tab=1" alone becomes "/".
QString pathOf(const QString& location) {
  QString path = location.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
  return path.isEmpty() ? QStringLiteral("/") : path;
}

RouteMatch matchLocation(const QString& location, const QVariant& extra) {
  const QString path = pathOf(location);
  RouteMatch match;
  if (path.startsWith(QLatin1Char('/'))) {
    const QStringList segments = segmentsOf(path);
    const auto& routes = topRoutes();
    if (matchIn(routes, 0, kShellPosition, segments, extra, match)) return match;
    const auto& branches = branchRoutes();
    for (std::size_t b = 0; b < branches.size(); ++b) {
      if (matchRoute(branches[b], segments, 0, extra, {}, match)) {
        match.branch = static_cast<int>(b);
        return match;
      }
    }
    if (matchIn(routes, kShellPosition, routes.size(), segments, extra, match)) return match;
  }
  // Also reached by a location whose path lacks a leading slash, which skips the tables. The page
  // keeps the whole location as given, query included.
  match.notFound = true;
  match.pages << RoutePage{QStringLiteral("NotFoundPage"), location, {}, {}, false};
  return match;
}

// Signed in, the auth pages lead to /home; signed out, the closed locations lead to /auth. While
// the session is being restored a closed location leads to "/" instead, and "/" itself stays put,
// so the launch page waits for the outcome. None means the location may stand.
std::optional<QString> authRedirect(bool signedIn, const QString& location, bool restoring) {
  // The slash in the prefix keeps a location such as "/authors" from counting as an auth page.
  const bool onAuth = location == QLatin1String("/auth") || location.startsWith(QLatin1String("/auth/"));
  if (location == QLatin1String("/")) {
    if (restoring) return std::nullopt;
    return signedIn ? QStringLiteral("/home") : QStringLiteral("/auth");
  }
  if (signedIn) {
    if (onAuth) return QStringLiteral("/home");
    return std::nullopt;
  }
  if (onAuth) return std::nullopt;
  static const char* const signedInOnly[] = {"/friends",  "/servers", "/chat", "/group",
                                             "/settings", "/profile", "/voice"};
  bool closed = location == QLatin1String("/home");
  for (const char* prefix : signedInOnly) closed = closed || location.startsWith(QLatin1String(prefix));
  if (!closed) return std::nullopt;
  return restoring ? QStringLiteral("/") : QStringLiteral("/auth");
}

// True for the four branch roots and for one server's page: "/servers/42" splits into an empty
// text, "servers" and "42". Create and join have the same shape but are top routes outside the
// shell, and deeper paths such as a channel's have too many parts.
bool isShellLocation(const QString& location) {
  if (branchRoots().contains(location)) return true;
  const QStringList parts = location.split(QLatin1Char('/'));
  return parts.size() == 3 && parts[0].isEmpty() && parts[1] == QLatin1String("servers") && !parts[2].isEmpty() &&
         parts[2] != QLatin1String("create") && parts[2] != QLatin1String("join");
}

}  // namespace ravok::navigation
