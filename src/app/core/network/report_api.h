#pragma once
// Reports about a person, a bot, a server or one message, and feedback from the settings. Both
// clients only send.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"

namespace ravok::network {

enum class ReportPlace { direct, group, channel, secret };
QString wireName(ReportPlace place);

enum class ReportReason { spam, harassment, hate, sexual, violence, childSafety, selfHarm, impersonation, other };
QString wireName(ReportReason reason);

struct ReportedUser {
  QString userId;
  bool isBot = false;
};
struct ReportedServer {
  QString serverId;
};
struct ReportedMessage {
  ReportPlace place = ReportPlace::direct;
  QString scopeId;    // the conversation id, or the channel id
  QString messageId;  // a channel message's number in decimal, else the stored id
  QString senderId;   // not sent for an ordinary channel message
};
using ReportTarget = std::variant<ReportedUser, ReportedServer, ReportedMessage>;
QJsonObject reportTargetJson(const ReportTarget& target);

struct ReportEvidenceItem {
  QString senderId;
  std::optional<QString> senderUsername;
  std::optional<QString> senderDisplayName;  // shown in the sheet only, never sent
  QDateTime sentAt;
  QString text;
  QStringList attachments;
  QJsonObject toJson() const;
};

// The request body of a report.
QJsonObject reportBody(const ReportTarget& target, const QList<ReportEvidenceItem>& evidence, ReportReason reason,
                       const QString& words);

class ReportApi {
 public:
  explicit ReportApi(ApiClient& api) : api_(api) {}
  QCoro::Task<void> report(ReportTarget target, QList<ReportEvidenceItem> evidence, ReportReason reason, QString words);

 private:
  ApiClient& api_;
};

enum class FeedbackType { bug, idea, other };
QString wireName(FeedbackType type);

struct FeedbackOrigin {
  QString appVersion;
  QString platform;
  static FeedbackOrigin thisApp();
};

class FeedbackApi {
 public:
  explicit FeedbackApi(ApiClient& api) : api_(api) {}
  QCoro::Task<void> send(FeedbackType type, QString words, FeedbackOrigin origin);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
