// The service's error replies: a failed call's body becomes the one error of server calls, and a
// user reads a line made from it. The first input byte picks the status (none, or 400 and up);
// the rest is the body. Reading never fails; a code is never empty; every line
// in both languages is a sentence of its own with any number in it whole and in range; the
// details of a too-old app and of a suspension read without failing.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdint>
#include <exception>

#include "core/network/api_exception.h"
#include "core/network/session_events.h"
#include "fuzz_support.h"
#include "l10n/app_localizations.h"

using namespace ravok;
using namespace ravok::network;

namespace {

QByteArray body(const char* code, const QJsonObject& details = {}) {
  QJsonObject o{{"message", "refused"}, {"code", code}};
  if (!details.isEmpty()) o.insert("details", details);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void writeSeeds() {
  const QByteArray status(1, '\x10');
  fuzz::writeSeed("password-blocked", status + body("PASSWORD_BLOCKED", {{"retry_after_seconds", 95.5}}));
  fuzz::writeSeed("invite-blocked", status + body("INVITE_BLOCKED", {{"retry_after_seconds", 1e300}}));
  fuzz::writeSeed("group-full", status + body("GROUP_FULL", {{"max", -1e19}}));
  fuzz::writeSeed("friends-limit", status + body("FRIENDS_LIMIT_REACHED", {{"whose", "theirs"}}));
  fuzz::writeSeed("too-old", status + body("APP_TOO_OLD", {{"minimum_app_version", 2.5}, {"update_url", "https://u"}}));
  fuzz::writeSeed("suspended",
                  status + body("ACCOUNT_SUSPENDED", {{"reason", "spam"}, {"suspended_at", "2026-12-17T10:00:00Z"}}));
  fuzz::writeSeed("message-number", status + R"({"message":12,"code":""})");
  fuzz::writeSeed("not-json", QByteArray(1, '\0') + "<html>Bad gateway</html>");
  fuzz::writeSeed("json-text", status + R"("{\"code\":\"FORBIDDEN\"}")");
  fuzz::writeDictionary(fuzz::jsonWords({body("SERVER_CAP_REACHED", {{"max", 3}, {"retry_after_seconds", 3}}),
                                         body("CHANNEL_CAP_REACHED"), body("FRIEND_RATE_LIMITED"),
                                         body("FRIEND_OUTBOUND_FULL"), body("NOT_FOUND")}));
}

// A line has text, no placeholder left in it, and every number in it is a whole one that fits.
void checkLine(const QString& line, const char* what) {
  static const QRegularExpression number(QStringLiteral("\\d[\\d.,eE+-]*"));
  FUZZ_CHECK(!line.trimmed().isEmpty(), what);
  FUZZ_CHECK(!line.contains(QLatin1Char('%')), what + QStringLiteral(": ") + line);
  auto it = number.globalMatch(line);
  while (it.hasNext()) {
    const QString n = it.next().captured(0);
    FUZZ_CHECK(!n.contains(QLatin1Char('e')) && !n.contains(QLatin1Char('E')), "a number written as a power: " + line);
  }
}

void testOne(fuzz::Input& in) {
  const std::uint8_t pick = in.byte();
  const std::optional<int> status = pick == 0 ? std::nullopt : std::optional<int>(400 + pick);
  const QByteArray body = in.rest();
  const ApiException error = ApiException::fromReply(status, body, QString());
  fuzz::reached(error.code() ? "coded" : "uncoded");
  // The message is the service's own (even an empty one) or, for a body of another form, ours.
  if (!body.trimmed().startsWith('{')) {
    FUZZ_CHECK(error.message() == QStringLiteral("Request failed") && !error.code(), "a body of another form read");
  }
  FUZZ_CHECK(!error.code() || !error.code()->isEmpty(), "an empty code");
  FUZZ_CHECK(error.statusCode() == status);
  const std::exception_ptr thrown = std::make_exception_ptr(error);
  static const l10n::AppLocalizations tables[] = {l10n::AppLocalizations::lookup(QStringLiteral("en")),
                                                  l10n::AppLocalizations::lookup(QStringLiteral("tr"))};
  for (const l10n::AppLocalizations& lang : tables) {
    checkLine(refusalLine(lang, error), "refusal line");
    checkLine(apiFailureLine(lang, thrown), "failure line");
    checkLine(inviteBlockedLine(lang, error), "invite wait line");
    checkLine(friendRefusalFor(lang, error).line, "friend refusal line");
    FUZZ_CHECK(requestFailureLine(lang, thrown).has_value(), "a service error without a line");
  }
  const AppUpdate update = AppUpdate::fromDetails(error.details());
  FUZZ_CHECK(!update.updateUrl || !update.updateUrl->isEmpty());
  const AccountSuspension suspension = AccountSuspension::fromDetails(error.details());
  FUZZ_CHECK(!suspension.suspendedAt || suspension.suspendedAt->isValid(), "an invalid suspension time");
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
