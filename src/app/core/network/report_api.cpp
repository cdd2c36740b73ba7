/*
 * Builds and sends abuse reports and app feedback. A report starts from the JSON of its target, to
 * which the reason, the optional words and the optional evidence are added at the same level. The
 * enums are turned into the service's own words by the wireName overloads, so renaming an
 * enumerator leaves the wire format alone. Replies are not read.
 */
#include "core/network/report_api.h"

#include "core/network/resource_support.h"

namespace ravok::network {

QString wireName(ReportPlace place) {
  switch (place) {
    case ReportPlace::direct:
      return QStringLiteral("direct");
    case ReportPlace::group:
      return QStringLiteral("group");
    case ReportPlace::channel:
      return QStringLiteral("channel");
    case ReportPlace::secret:
      return QStringLiteral("secret");
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new enumerator lacks a case.
  return {};
}

QString wireName(ReportReason reason) {
  switch (reason) {
    case ReportReason::spam:
      return QStringLiteral("spam");
    case ReportReason::harassment:
      return QStringLiteral("harassment");
    case ReportReason::hate:
      return QStringLiteral("hate");
    case ReportReason::sexual:
      return QStringLiteral("sexual");
    case ReportReason::violence:
      return QStringLiteral("violence");
    case ReportReason::childSafety:
      // The wire form is snake case here and for self_harm, so it cannot be derived from the
      // enumerator's name.
      return QStringLiteral("child_safety");
    case ReportReason::selfHarm:
      return QStringLiteral("self_harm");
    case ReportReason::impersonation:
      return QStringLiteral("impersonation");
    case ReportReason::other:
      return QStringLiteral("other");
  }
  return {};
}

QString wireName(FeedbackType type) {
  switch (type) {
    case FeedbackType::bug:
      return QStringLiteral("bug");
    case FeedbackType::idea:
      return QStringLiteral("idea");
    case FeedbackType::other:
      return QStringLiteral("other");
  }
  return {};
}

QJsonObject reportTargetJson(const ReportTarget& target) {
  if (const auto* user = std::get_if<ReportedUser>(&target)) {
    return {{QStringLiteral("kind"), user->isBot ? QStringLiteral("bot") : QStringLiteral("user")},
            {QStringLiteral("user_id"), user->userId}};
  }
  if (const auto* server = std::get_if<ReportedServer>(&target)) {
    return {{QStringLiteral("kind"), QStringLiteral("server")}, {QStringLiteral("server_id"), server->serverId}};
  }
  // The last alternative is taken for granted: a fourth type in ReportTarget needs its own branch
  // above, or std::get throws here.
  const auto& m = std::get<ReportedMessage>(target);
  QJsonObject message{{QStringLiteral("place"), wireName(m.place)}};
  // Two separate choices follow. A direct or group message sends conversation_id and sender_id, a
  // secret one channel_id and sender_id, and a channel one channel_id alone.
  const bool inChannel = m.place == ReportPlace::channel || m.place == ReportPlace::secret;
  message.insert(inChannel ? QStringLiteral("channel_id") : QStringLiteral("conversation_id"), m.scopeId);
  message.insert(QStringLiteral("message_id"), m.messageId);
  if (m.place != ReportPlace::channel) message.insert(QStringLiteral("sender_id"), m.senderId);
  return {{QStringLiteral("kind"), QStringLiteral("message")}, {QStringLiteral("message"), message}};
}

QJsonObject ReportEvidenceItem::toJson() const {
  QJsonObject o{{QStringLiteral("sender_id"), senderId}};
  if (senderUsername) o.insert(QStringLiteral("sender_username"), *senderUsername);
  // Converted to UTC first, so 14:00 at +02:00 is sent as 12:00:00.000Z whatever the local zone.
  o.insert(QStringLiteral("sent_at"), sentAt.toUTC().toString(Qt::ISODateWithMs));
  o.insert(QStringLiteral("text"), text);
  if (!attachments.isEmpty()) o.insert(QStringLiteral("attachments"), jsonArray(attachments));
  return o;
}

QJsonObject reportBody(const ReportTarget& target, const QList<ReportEvidenceItem>& evidence, ReportReason reason,
                       const QString& words) {
  // The later inserts would overwrite equal keys, so no target may use "reason", "words" or
  // "evidence" as a top-level key.
  QJsonObject body = reportTargetJson(target);
  body.insert(QStringLiteral("reason"), wireName(reason));
  const QString trimmed = words.trimmed();
  // Blank words and empty evidence are left out entirely, not sent as empty values.
  if (!trimmed.isEmpty()) body.insert(QStringLiteral("words"), trimmed);
  if (!evidence.isEmpty()) {
    QJsonArray items;
    for (const auto& e : evidence) items.append(e.toJson());
    body.insert(QStringLiteral("evidence"), items);
  }
  return body;
}

QCoro::Task<void> ReportApi::report(ReportTarget target, QList<ReportEvidenceItem> evidence, ReportReason reason,
                                    QString words) {
  const QJsonObject payload = reportBody(target, evidence, reason, words);
  co_await api_.call("POST", QStringLiteral("/v1/reports"), payload);
}

FeedbackOrigin FeedbackOrigin::thisApp() {
  return FeedbackOrigin{QString::fromLatin1(kAppVersion), QString::fromLatin1(kRunningPlatform)};
}

// Here "words" is always present, even when trimming leaves nothing, unlike in a report. The
// origin is passed in, normally from thisApp, rather than looked up here.
QCoro::Task<void> FeedbackApi::send(FeedbackType type, QString words, FeedbackOrigin origin) {
  const QJsonObject payload{{QStringLiteral("type"), wireName(type)},
                            {QStringLiteral("words"), words.trimmed()},
                            {QStringLiteral("app_version"), origin.appVersion},
                            {QStringLiteral("platform"), origin.platform}};
  co_await api_.call("POST", QStringLiteral("/v1/feedback"), payload);
}

}  // namespace ravok::network
