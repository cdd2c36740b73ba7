#pragma once
// Direct and group conversations and their members.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"

namespace ravok::network {

struct Conversation {
  QString id;
  QString convType;  // "direct" or "group"
  QDateTime createdAt;
  std::optional<QString> groupAdminId;
  std::optional<QString> groupNameEnc;  // Base64 of the name's UTF-8 bytes
  std::optional<QString> icon;
  std::optional<QDateTime> lastActivity;
  std::optional<QString> peerUserId;
  bool peerDeleted = false;

  static Conversation fromJson(const QJsonObject& o);
  // The decoded, trimmed group name; none when absent, undecodable or blank.
  std::optional<QString> groupName() const;
};

struct ConversationMember {
  QString userId;
  QString role;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
  bool isBot = false;
  bool deleted = false;

  static ConversationMember fromJson(const QJsonObject& o);
};

class ConversationApi {
 public:
  explicit ConversationApi(ApiClient& api) : api_(api) {}

  QCoro::Task<QList<Conversation>> listConversations();
  QCoro::Task<Conversation> createConversation(QString participantId);
  // `nameBytes`: the UTF-8 bytes of the trimmed group name.
  QCoro::Task<Conversation> createGroup(QByteArray nameBytes, QStringList memberIds);
  QCoro::Task<QList<ConversationMember>> getMembers(QString conversationId);
  QCoro::Task<void> addMember(QString conversationId, QString userId);
  QCoro::Task<void> removeMember(QString conversationId, QString userId);
  QCoro::Task<void> updateGroupName(QString conversationId, QByteArray nameBytes);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
