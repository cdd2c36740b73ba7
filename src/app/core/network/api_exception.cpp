/*
 * Turns a failed reply into an ApiException, and a caught exception into a line of localized text.
 * fromReply reads message, code and details from a JSON error body; from then on the code picks
 * the text, and details supply the numbers some lines need. The functions that take an
 * exception_ptr sort a failure into three cases: a code is present, only a status is present, or
 * neither. A code without a line of its own ends in the general "something went wrong" text. No
 * state is shared between calls.
 */
#include "core/network/api_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "core/base/json_read.h"
#include "l10n/app_localizations.h"

namespace ravok::network {
namespace {

using Texts = l10n::AppLocalizations;

// The error body as an object: an object unchanged; a text holding one (blanks around it allowed).
std::optional<QJsonObject> bodyObject(const QByteArray& body) {
  const QByteArray trimmed = body.trimmed();
  // An empty body, an HTML page or a JSON array stops here without being parsed.
  if (!trimmed.startsWith('{')) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// Gives a message that is not a string a readable form: 42 becomes "42", 2.5 stays "2.5", and
// objects and arrays become compact JSON. Null and undefined give an empty string, which is why
// fromReply tests for them first.
QString textForm(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) {
    const double d = v.toDouble();
    // The bound stays below 2^53 (about 9.007e15), where a double still holds each integer
    // exactly, so the cast neither overflows nor changes the value.
    if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 17);
  }
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return {};
}

// Pairs a code with its text id. An entry with a null id needs a matching branch in refusalLine;
// without one the code gets the general line.
struct Refusal {
  const char* code;
  const char* id;  // none: the line depends on the details
};

// In the order the codes are compared.
constexpr Refusal kRefusals[] = {
    {"FORBIDDEN", "refusalForbidden"},
    {"LADDER_REFUSED", "refusalLadderRefused"},
    {"CANNOT_CONNECT", "refusalCannotConnect"},
    {"NOT_IN_VOICE", "refusalNotInVoice"},
    {"SECRET_CHANNEL_FULL", "refusalSecretChannelFull"},
    {"CHANNEL_KIND", "refusalChannelKind"},
    {"INVITE_BLOCKED", nullptr},
    {"PASSWORD_BLOCKED", nullptr},
    {"ATTACHMENT_UNAVAILABLE", "refusalAttachmentUnavailable"},
    {"ATTACHMENT_UNREADABLE", "refusalAttachmentUnreadable"},
    {"NAME_INVALID", "refusalNameInvalid"},
    {"CHANNEL_ORDER_STALE", "refusalChannelOrderStale"},
    {"ROLE_ORDER_STALE", "refusalRoleOrderStale"},
    {"TRANSFER_REQUIRES_MEMBER", "refusalTransferRequiresMember"},
    {"ROLE_NAME_INVALID", "refusalRoleNameInvalid"},
    {"EVERYONE_ROLE_FIXED", "refusalEveryoneRoleFixed"},
    {"EVERYONE_ROLE_NOT_ASSIGNABLE", "refusalEveryoneRoleNotAssignable"},
    {"OVERRIDE_MASK_CONFLICT", "refusalOverrideMaskConflict"},
    {"SECRET_CHANNEL_NO_OVERRIDES", "refusalSecretChannelNoOverrides"},
    {"ROLE_CAP_REACHED", "refusalRoleCapReached"},
    {"OWNER_CANNOT_LEAVE", "refusalOwnerCannotLeave"},
    {"GRANT_REFUSED", "refusalGrantRefused"},
    {"SECRET_CHANNEL_OUTSIDE", "refusalSecretChannelOutside"},
    {"SECRET_CHANNEL_SELF_ADD_ONLY", "refusalSecretChannelSelfAddOnly"},
    {"SECRET_CHANNEL_OWNER_STAYS", "refusalSecretChannelOwnerStays"},
    {"MEMBER_NOT_FOUND", "refusalMemberNotFound"},
    {"BAN_NOT_FOUND", "refusalBanNotFound"},
    {"ROLE_NOT_FOUND", "refusalRoleNotFound"},
    {"SERVER_NOT_FOUND", "refusalServerNotFound"},
    {"CHANNEL_NOT_FOUND", "refusalChannelNotFound"},
    {"INVITE_INVALID", "refusalInviteInvalid"},
    {"PARTICIPANT_NOT_FOUND", "refusalParticipantNotFound"},
    {"GROUP_FULL", nullptr},
    {"GROUP_CREATES_LIMITED", "refusalGroupCreatesLimited"},
    {"REPORTS_LIMITED", "refusalReportsLimited"},
    {"REPORT_SELF", "refusalReportSelf"},
    {"FEEDBACK_LIMITED", "refusalFeedbackLimited"},
    {"GROUP_ADDS_LIMITED", "refusalGroupAddsLimited"},
    {"GROUP_INVITES_LIMITED", "refusalGroupInvitesLimited"},
    {"SERVER_CAP_REACHED", nullptr},
    {"CHANNEL_CAP_REACHED", nullptr},
    {"SERVER_CREATES_LIMITED", "refusalServerCreatesLimited"},
    {"CHANNEL_CREATES_LIMITED", "refusalChannelCreatesLimited"},
    {"SERVER_EDITS_LIMITED", "refusalServerEditsLimited"},
    {"SERVER_ROSTER_LIMITED", "refusalServerRosterLimited"},
    {"OWNS_SERVERS", "refusalOwnsServers"},
    {"ACCOUNT_DELETED", "refusalAccountDeleted"},
    {"PEER_BLOCKED", "refusalPeerBlocked"},
    {"BLOCK_SELF", "refusalBlockSelf"},
};

// The integer part of details[key] when it is a number.
std::optional<qint64> detailInteger(const QJsonObject& details, const char* key) {
  const QJsonValue v = details.value(QLatin1String(key));
  // A number sent as a string, such as "10", does not count, and the caller's fallback applies.
  if (!v.isDouble()) return std::nullopt;
  return json::toInteger(v);
}

// Fills the limit into the line: details.max when it is a number, otherwise `fallback`. With
// GROUP_FULL, a max of 100 shows 100 and missing details show 256.
QString countLine(const Texts& texts, const ApiException& error, qint64 fallback, const char* id) {
  return texts.text(id).arg(detailInteger(error.details(), "max").value_or(fallback));
}

// The ids of one family of wait lines.
struct WaitLines {
  const char* fewMinutes;
  const char* seconds;
  const char* oneMinute;
  const char* minutes;
};

constexpr WaitLines kPasswordWait{"refusalPasswordBlockedFewMinutes", "refusalPasswordBlockedSeconds",
                                  "refusalPasswordBlockedOneMinute", "refusalPasswordBlockedMinutes"};
constexpr WaitLines kInviteWait{"refusalInviteBlockedFewMinutes", "refusalInviteBlockedSeconds",
                                "refusalInviteBlockedOneMinute", "refusalInviteBlockedMinutes"};

// Picks the wording by length of wait, dropping fractions of a second first: 59.9 reads as 59
// seconds, 60.9 as one minute. A wait that is missing, not finite or below one second gets the
// "few minutes" line, so no zero or negative count is shown.
QString waitLine(const Texts& texts, const WaitLines& lines, std::optional<double> retryAfterSeconds) {
  if (!retryAfterSeconds || !std::isfinite(*retryAfterSeconds)) return texts.text(lines.fewMinutes);
  const double whole = std::trunc(*retryAfterSeconds);
  if (whole <= 0) return texts.text(lines.fewMinutes);
  if (whole < 60) return texts.text(lines.seconds).arg(static_cast<qint64>(whole));
  // Minutes are rounded up so that the line does not promise too short a wait: 60 seconds gives 1,
  // 61 gives 2.
  const qint64 minutes = json::truncated(std::ceil(whole / 60.0));
  // English and Turkish both put exactly 1 in the singular category.
  if (minutes == 1) return texts.text(lines.oneMinute);
  return texts.text(lines.minutes).arg(minutes);
}

std::optional<double> retryAfter(const ApiException& error) {
  const QJsonValue v = error.details().value(QStringLiteral("retry_after_seconds"));
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

// Rethrowing is the way to look inside an exception_ptr. The ApiException is copied out, so the
// result does not depend on the pointer's lifetime; null and other exception types give nullopt
// and nothing escapes.
std::optional<ApiException> failureOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

// what_ is built from message_, as the parameter has already been moved from. Members initialize
// in declaration order, so message_ has to stay declared ahead of what_.
ApiException::ApiException(QString message, std::optional<int> statusCode, std::optional<QString> code,
                           QJsonObject details)
    : message_(std::move(message)),
      statusCode_(statusCode),
      code_(std::move(code)),
      details_(std::move(details)),
      what_(message_.toUtf8()) {}

// Never fails on a malformed body: without a JSON object the result carries just the client's
// message and the status. The missing code is then what lets answeredInTheBackendsPlace tell such
// a reply from a coded refusal.
ApiException ApiException::fromReply(std::optional<int> statusCode, const QByteArray& body,
                                     const QString& clientMessage) {
  const QString fallback = clientMessage.isEmpty() ? QStringLiteral("Request failed") : clientMessage;
  const std::optional<QJsonObject> object = bodyObject(body);
  if (!object) return ApiException(fallback, statusCode);
  const QJsonValue message = object->value(QStringLiteral("message"));
  QString text = (message.isUndefined() || message.isNull()) ? QString() : textForm(message);
  // Only a missing or null message takes the fallback; an empty string in the body is kept as it
  // is.
  if (message.isUndefined() || message.isNull()) text = fallback;
  std::optional<QString> code;
  const QJsonValue c = object->value(QStringLiteral("code"));
  // An empty or non-string code counts as no code, so the failure is not treated as a coded
  // refusal.
  if (c.isString() && !c.toString().isEmpty()) code = c.toString();
  const QJsonValue d = object->value(QStringLiteral("details"));
  return ApiException(text, statusCode, code, d.isObject() ? d.toObject() : QJsonObject());
}

// Leaves the status unset, so the result passes apiExceptionOf but fails a check that also needs a
// status, such as isGenericNotFound.
ApiException ApiException::fromCode(const QString& code) { return ApiException(QString(), std::nullopt, code); }

// Narrower than its name: an ApiException without a code gives nullopt too.
std::optional<ApiException> apiExceptionOf(const std::exception_ptr& error) {
  auto failure = failureOf(error);
  if (failure && failure->code()) return failure;
  return std::nullopt;
}

// True for a status without a code, for example a 502 whose body is an HTML page. A failure with
// no status at all had no reply and gives false.
bool answeredInTheBackendsPlace(const std::exception_ptr& error) {
  auto failure = failureOf(error);
  return failure && !failure->code() && failure->statusCode();
}

QString somethingWentWrongLine(const Texts& texts) { return texts.text("apiSomethingWentWrong"); }

// The order of the tests carries the meaning. A code wins whatever the status; a bare status means
// something answered without a code; an ApiException reaching the third test has neither and reads
// as unreachable. Other exceptions give nullopt, so the caller can choose its own text.
std::optional<QString> requestFailureLine(const Texts& texts, const std::exception_ptr& error) {
  if (auto coded = apiExceptionOf(error)) return refusalLine(texts, *coded);
  if (answeredInTheBackendsPlace(error)) return texts.text("apiNotAnswering");
  if (failureOf(error)) return texts.text("apiUnreachable");
  return std::nullopt;
}

QString apiFailureLine(const Texts& texts, const std::exception_ptr& error) {
  return requestFailureLine(texts, error).value_or(somethingWentWrongLine(texts));
}

// Looks the code up in kRefusals by exact, case-sensitive comparison. Entries with an id are
// answered directly; the branches below serve the entries without one, whose text depends on the
// details.
QString refusalLine(const Texts& texts, const ApiException& error) {
  if (!error.code()) return somethingWentWrongLine(texts);
  const QString& code = *error.code();
  for (const Refusal& r : kRefusals) {
    if (code != QLatin1String(r.code)) continue;
    if (r.id) return texts.text(r.id);
    if (code == QLatin1String("INVITE_BLOCKED")) return inviteBlockedLine(texts, error);
    if (code == QLatin1String("PASSWORD_BLOCKED")) return passwordBlockedLine(texts, retryAfter(error));
    if (code == QLatin1String("GROUP_FULL")) {
      // The number is shown only when the details carry no numeric "max"; the same holds for the
      // two caps below.
      return countLine(texts, error, 256, "refusalGroupFull");
    }
    if (code == QLatin1String("SERVER_CAP_REACHED")) {
      return countLine(texts, error, 50, "refusalServerCapReached");
    }
    if (code == QLatin1String("CHANNEL_CAP_REACHED")) {
      return countLine(texts, error, 200, "refusalChannelCapReached");
    }
  }
  return somethingWentWrongLine(texts);
}

QString passwordBlockedLine(const Texts& texts, std::optional<double> retryAfterSeconds) {
  return waitLine(texts, kPasswordWait, retryAfterSeconds);
}

QString inviteBlockedLine(const Texts& texts, const ApiException& error) {
  return waitLine(texts, kInviteWait, retryAfter(error));
}

// Friend requests have their own codes, which kRefusals lacks except for PEER_BLOCKED, so
// refusalLine would give the general line for the others. The returned ids are string literals and
// stay valid for the whole run.
const char* friendRefusalId(const ApiException& error) {
  const QString code = error.code().value_or(QString());
  if (code == QLatin1String("FRIEND_RATE_LIMITED")) return "friendRefusalRateLimited";
  if (code == QLatin1String("FRIEND_OUTBOUND_FULL")) return "friendRefusalOutboundFull";
  if (code == QLatin1String("FRIENDS_LIMIT_REACHED")) {
    // Anything but "theirs", a missing value included, is taken as the user's own list.
    const bool theirs = error.details().value(QStringLiteral("whose")).toString() == QLatin1String("theirs");
    return theirs ? "friendRefusalTheirListFull" : "friendRefusalYourListFull";
  }
  if (code == QLatin1String("SELF_FRIEND")) return "friendRefusalSelf";
  if (code == QLatin1String("PERSON_ONLY")) return "friendRefusalPersonOnly";
  if (code == QLatin1String("PEER_BLOCKED")) return "refusalPeerBlocked";
  return "apiSomethingWentWrong";
}

FriendRefusal friendRefusalFor(const Texts& texts, const ApiException& error) {
  return FriendRefusal{texts.text(friendRefusalId(error))};
}

// Both parts must match: a 404 with a specific code such as ROLE_NOT_FOUND is not generic, nor is
// a 404 without a code.
bool isGenericNotFound(const ApiException& error) {
  return error.statusCode() == 404 && error.code() == QStringLiteral("NOT_FOUND");
}

}  // namespace ravok::network
