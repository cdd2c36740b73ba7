/*
 * Turns URIs and typed text into invite codes, conversation tokens or bot names, then routes them.
 * Path pieces are percent-decoded and checked for shape, and a recognised link is opened on the
 * given screen, handed to the session owner as an event, or ignored. The two pending classes drive
 * the router instead: they go to a base page first, wait, and then bring up the target.
 */
#include "core/deeplink/app_links.h"

#include <QRegularExpression>
#include <cstring>

#include "core/base/task.h"

#ifndef RAVOK_WEB_HOST
#define RAVOK_WEB_HOST "ravok.app"
#endif

namespace ravok::deeplink {
namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The decoded path segments of a URI ("/a/b/" gives a, b and one empty segment).
QStringList pathSegments(const QUrl& uri) {
  // Kept encoded until after the split, so an escaped slash stays inside its segment: "/i/a%2Fb"
  // gives "i" and "a/b", not three pieces.
  QString path = uri.path(QUrl::FullyEncoded);
  if (path.isEmpty()) return {};
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  QStringList out;
  for (const QString& raw : path.split(QLatin1Char('/'))) {
    out.append(QUrl::fromPercentEncoding(raw.toUtf8()));
  }
  return out;
}

std::optional<QString> webInviteValue(const QUrl& uri) {
  // A port of -1 means none was written; a link that spells one out, even 443, is no invite.
  if (uri.scheme() != QLatin1String("https") || uri.port() != -1) return std::nullopt;
  if (!webInviteHosts().contains(uri.host().toLower())) return std::nullopt;
  QStringList segments = pathSegments(uri);
  // Forgives one trailing slash: "/i/CODE/" splits into "i", "CODE" and an empty piece, which is
  // dropped to leave the required two.
  if (!segments.isEmpty() && segments.last().isEmpty()) segments.removeLast();
  if (segments.size() != 2 || segments[0] != QLatin1String("i")) return std::nullopt;
  return segments[1];
}

bool isWebInviteLink(const QUrl& uri) { return webInviteValue(uri).has_value(); }

std::optional<QString> appInviteValue(const QUrl& uri) {
  if (!isAppScheme(uri.scheme()) || uri.host() != QLatin1String("invite")) return std::nullopt;
  const QStringList segments = pathSegments(uri);
  if (!segments.isEmpty()) return segments.first();
  const QString path = uri.path();
  if (path.size() >= 2 && path.startsWith(QLatin1Char('/'))) {
    for (const QString& piece : path.split(QLatin1Char('/'))) {
      if (!piece.isEmpty()) return piece;
    }
  }
  return std::nullopt;
}

}  // namespace

bool isAppScheme(const QString& scheme) { return scheme == QLatin1String(kAppScheme); }

std::optional<QString> normalizeServerInviteCode(const QString& text) {
  const QString upper = text.trimmed().toUpper();
  QString kept;
  for (const QChar ch : upper) {
    if (ch == QLatin1Char('-') || ch.isSpace()) continue;
    QChar c = ch;
    if (c == QLatin1Char('I') || c == QLatin1Char('L')) c = QLatin1Char('1');
    if (c == QLatin1Char('O')) c = QLatin1Char('0');
    // The range test must precede the cast, which would cut U+0141 down to 0x41, an "A". Zero
    // needs its own test because strchr also finds the terminating zero of the alphabet.
    if (c.unicode() > 127 || !std::strchr(kAlphabet, static_cast<char>(c.unicode())) || c.unicode() == 0) {
      return std::nullopt;
    }
    kept.append(c);
  }
  if (kept.size() != 7) return std::nullopt;
  // "abcd 1o2" loses its blank, has O read as 0, and leaves "ABCD102", returned as "ABC-D102".
  return kept.left(3) + QLatin1Char('-') + kept.right(4);
}

bool isServerInviteCode(const QString& text) { return normalizeServerInviteCode(text).has_value(); }

bool isConversationInviteToken(const QString& text) {
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return uuid.match(text.trimmed()).hasMatch();
}

QStringList webInviteHosts() {
  const QString site = QString::fromUtf8(RAVOK_WEB_HOST).trimmed().toLower();
  return {site, QStringLiteral("www.") + site};
}

std::optional<QString> inviteTokenFromUri(const QUrl& uri) {
  if (isWebInviteLink(uri)) {
    const QString value = *webInviteValue(uri);
    // A web link can carry only a server code; a conversation token there yields none. The value
    // is returned as written, not normalized, so code that compares it must normalize first, as
    // PendingInvite::open does.
    if (isServerInviteCode(value)) return value;
    return std::nullopt;
  }
  if (auto value = appInviteValue(uri)) {
    if (isServerInviteCode(*value) || isConversationInviteToken(*value)) return value;
  }
  return std::nullopt;
}

std::optional<QString> botNameFromTyped(const QString& text) {
  QString name = text.trimmed();
  if (name.startsWith(QLatin1Char('@'))) name = name.mid(1).trimmed();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<QString> botNameFromUri(const QUrl& uri) {
  if (!isAppScheme(uri.scheme()) || uri.host() != QLatin1String("bot")) return std::nullopt;
  for (const QString& segment : pathSegments(uri)) {
    // The first segment that is not empty decides: if it is just "@", the result is none even when
    // more segments follow.
    if (!segment.isEmpty()) return botNameFromTyped(segment);
  }
  return std::nullopt;
}

bool isAppLink(const QUrl& uri) { return inviteTokenFromUri(uri) || botNameFromUri(uri); }

bool opensAScreen(const QUrl& uri) {
  if (auto invite = inviteTokenFromUri(uri)) return isServerInviteCode(*invite);
  return botNameFromUri(uri).has_value();
}

QString escapeComponent(const QString& text) {
  // As a URI component encoder does: only the unreserved characters and !*'() stay.
  return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString addLinkLocation(const QString& botName) {
  return QStringLiteral("/servers/add-bot/") + escapeComponent(botName);
}

QString joinServerLocation(const QString& code) { return QStringLiteral("/servers/join/") + escapeComponent(code); }

bool AppLinkDoor::open(const QUrl& uri, LinkContext* here, std::optional<QString> confirmedBy,
                       std::function<void(std::exception_ptr)> onJoinFailed) {
  const std::optional<QString> invite = inviteTokenFromUri(uri);
  if (!invite) {
    const std::optional<QString> bot = botNameFromUri(uri);
    if (!bot) return false;
    if (here) {
      here->push(addLinkLocation(*bot));
    } else {
      owner_.hand(ExternalAddLinkReceived{*bot});
    }
    return true;
  }
  // inviteTokenFromUri lets through only server codes and UUIDs, and seven characters never form a
  // UUID, so this branch holds server codes alone.
  if (!isConversationInviteToken(*invite)) {
    if (here) {
      runDetached(QStringLiteral("join server from link"), here->showJoinServer(*invite));
    } else {
      owner_.hand(ExternalInviteTokenReceived{*invite});
    }
    return true;
  }
  // Without both a screen and a confirming user nothing is handed on and onJoinFailed is never
  // called. The result is still true, because it means the link was recognised, not that a join
  // began.
  if (here && confirmedBy) {
    owner_.hand(ConversationInviteJoinConfirmed{*invite, *confirmedBy, std::move(onJoinFailed)});
  }
  return true;
}

QCoro::Task<void> PendingInvite::open(QString code) {
  // One canonical spelling lets "abcd1o2" and "ABC-D102" match in both guards below; text that is
  // no code is used unchanged.
  const QString canonical = normalizeServerInviteCode(code).value_or(code);
  if (opening_ == canonical) co_return;
  if (router_.topLocation() == joinServerLocation(canonical)) co_return;
  // Set before the first suspension, so a second call with the same code during the wait returns
  // at once.
  opening_ = canonical;
  router_.go(QStringLiteral("/servers"));
  std::exception_ptr failure;
  try {
    co_await router_.nextFrame();
    // Looked up only after the frame, once the servers page has been requested; with no context
    // mounted, the call ends without a join flow.
    if (LinkContext* context = router_.mountedContext()) co_await context->showJoinServer(canonical);
  } catch (...) {
    // Held back so that opening_ is cleared on failure too; otherwise later calls with this code
    // would take it as still opening and return.
    failure = std::current_exception();
  }
  opening_.reset();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> PendingAddLink::open(QString botName) {
  const QString location = addLinkLocation(botName);
  // If the page is already on top, a repeated link does not stack it a second time.
  if (router_.topLocation() == location) co_return;
  router_.go(QStringLiteral("/home"));
  co_await router_.afterCurrentTask();
  router_.push(location);
}

}  // namespace ravok::deeplink
