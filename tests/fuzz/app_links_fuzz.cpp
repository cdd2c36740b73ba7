// The app's own links as the operating system or a tapped message hands them over, and invite codes
// as typed. The first input byte picks what the rest is:
// - 0: a link: what it yields is an invite code, a conversation invite token or a bot name, and the
//   location it opens keeps that value in one path component that decodes back to it;
// - 1: an invite code as typed: one that reads is shown as three characters, "-", four, and reads
//   as itself.

#include <QByteArray>
#include <QUrl>
#include <cstdint>

#include "core/deeplink/app_links.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::deeplink;

namespace {

void writeSeeds() {
  const QByteArray link(1, '\0');
  fuzz::writeSeed("app-invite-code", link + "ravok://invite/ab3-k7mq");
  fuzz::writeSeed("app-invite-token", link + "ravok://invite/0b1e7c4e-5a0e-4d3c-9a57-0a11ce000001");
  fuzz::writeSeed("app-invite-slashes", link + "ravok://invite//%41B3K7MQ/");
  fuzz::writeSeed("web-invite", link + "https://www." + webInviteHosts().first().toUtf8() + "/i/AB3-K7MQ/");
  fuzz::writeSeed("web-invite-port", link + "https://" + webInviteHosts().first().toUtf8() + ":444/i/AB3K7MQ");
  fuzz::writeSeed("bot", link + "ravok://bot/@%20weather%2Fbot");
  fuzz::writeSeed("bot-empty", link + "ravok://bot//@/");
  fuzz::writeSeed("other", link + "mailto:someone@example.org");
  const QByteArray typed(1, '\1');
  fuzz::writeSeed("code-typed", typed + " ab3 k7mq ");
  fuzz::writeSeed("code-confusables", typed + "IlO-0o1i");
  fuzz::writeSeed("code-long", typed + "AB3-K7MQX");
  fuzz::writeDictionary({"ravok:", "https:", "//", "invite", "bot", "/i/", "%2F", "%00", "@", "-", ":", "?", "#",
                         webInviteHosts().first().toUtf8(), "www."});
}

void checkCode(const QString& text) {
  const std::optional<QString> code = normalizeServerInviteCode(text);
  if (!code) {
    fuzz::reached("code refused");
    return;
  }
  fuzz::reached("code");
  FUZZ_CHECK(code->size() == 8 && code->at(3) == QLatin1Char('-'), "a code shown otherwise: " + *code);
  FUZZ_CHECK(normalizeServerInviteCode(*code) == code, "a shown code reads otherwise: " + *code);
  FUZZ_CHECK(joinServerLocation(*code) == QStringLiteral("/servers/join/") + *code);
}

// `location` is `prefix` and one path component that decodes back to `value`.
void checkLocation(const QString& location, const QString& prefix, const QString& value) {
  FUZZ_CHECK(location.startsWith(prefix), location);
  const QString component = location.mid(prefix.size());
  FUZZ_CHECK(!component.contains(QLatin1Char('/')) && !component.contains(QLatin1Char('?')) &&
                 !component.contains(QLatin1Char('#')),
             "a value leaves its path component: " + location);
  FUZZ_CHECK(QUrl::fromPercentEncoding(component.toUtf8()) == value, "a location decodes otherwise: " + location);
}

void checkLink(const QUrl& uri) {
  const std::optional<QString> invite = inviteTokenFromUri(uri);
  const std::optional<QString> bot = botNameFromUri(uri);
  FUZZ_CHECK(isAppLink(uri) == (invite || bot));
  if (invite) {
    const bool code = isServerInviteCode(*invite);
    fuzz::reached(code ? "server invite" : "conversation invite");
    FUZZ_CHECK(code || isConversationInviteToken(*invite), "an invite of no kind: " + *invite);
    FUZZ_CHECK(opensAScreen(uri) == code, "a conversation invite opens a screen unconfirmed");
    if (code) checkLocation(joinServerLocation(*invite), QStringLiteral("/servers/join/"), *invite);
    return;
  }
  if (bot) {
    fuzz::reached("bot");
    FUZZ_CHECK(!bot->isEmpty() && *bot == bot->trimmed(), "a bot name blank or untrimmed");
    FUZZ_CHECK(opensAScreen(uri));
    checkLocation(addLinkLocation(*bot), QStringLiteral("/servers/add-bot/"), *bot);
    return;
  }
  fuzz::reached(uri.isValid() ? "not ours" : "invalid");
  FUZZ_CHECK(!opensAScreen(uri));
}

void testOne(fuzz::Input& in) {
  const bool typed = in.byte() & 1;
  const QString text = QString::fromUtf8(in.rest());
  if (typed) {
    checkCode(text);
  } else {
    checkLink(QUrl(text));
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
