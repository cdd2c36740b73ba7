#pragma once
// The conversation screens' ports served by the app's own services: group info over the
// conversation, invite and picture clients, the group service, the store and the list holder; the
// new-conversation flows over the user client, the face directory, the group service and the
// stored friends.
//
// Main thread; the services' failures reach the caller unchanged.

#include <functional>

#include "core/network/attachment_api.h"
#include "core/network/invite_api.h"
#include "core/sync/conversation_creation.h"
#include "features/conversations/bloc/conversation_list_bloc.h"
#include "features/conversations/group_info_view_model.h"
#include "features/conversations/new_conversation_view_models.h"

namespace ravok::conversations {

class ServiceGroupInfo final : public GroupInfoService {
 public:
  struct Parts {
    storage::SignedInDevice& session;
    storage::AppDatabase& database;
    network::ConversationApi& conversations;
    network::InviteApi& invites;
    network::AvatarApi& avatars;
    sync::FaceDirectory& faces;
    sync::ConversationCreation& creation;
    ConversationListBloc& list;
    std::function<void(const QString&)> copy;
  };
  explicit ServiceGroupInfo(Parts parts) : p_(std::move(parts)) {}

  QCoro::Task<std::optional<QString>> ownUserId() override { return p_.session.getUserId(); }
  QCoro::Task<std::optional<QString>> storedGroupName(QString conversationId) override;
  QCoro::Task<QList<network::ConversationMember>> members(QString conversationId) override;
  QCoro::Task<void> rename(QString conversationId, QString name) override;
  QCoro::Task<QString> createInvite(QString conversationId) override;
  QCoro::Task<void> addMembers(QString conversationId, QStringList userIds) override;
  QCoro::Task<void> removeMember(QString conversationId, QString userId) override;
  QCoro::Task<void> leave(QString conversationId, QString ownUserId) override;
  QCoro::Task<void> removePicture(QString conversationId) override;
  void copyToClipboard(const QString& text) override {
    if (p_.copy) p_.copy(text);
  }

 private:
  Parts p_;
};

// `uploadGroupPicture`: the JPEG to the service, then a list refresh that records the new stamp.
QCoro::Task<void> uploadGroupPicture(network::AvatarApi& avatars, ConversationListBloc& list, QString conversationId,
                                     QByteArray jpeg);

class ServiceConversationMaking final : public ConversationMaking {
 public:
  ServiceConversationMaking(network::UserApi& users, sync::FaceDirectory& faces, sync::ConversationCreation& creation)
      : users_(users), faces_(faces), creation_(creation) {}

  QCoro::Task<network::UserProfile> findByUsername(QString username) override {
    return users_.findByUsername(std::move(username));
  }
  QCoro::Task<void> rememberUser(network::UserProfile profile) override;
  QCoro::Task<QString> ensureDirectConversation(QString participantId) override {
    return creation_.ensureDirectConversation(std::move(participantId));
  }
  QCoro::Task<QString> createGroupConversation(QStringList memberIds, QString name) override {
    return creation_.createGroupConversation(std::move(memberIds), std::move(name));
  }

 private:
  network::UserApi& users_;
  sync::FaceDirectory& faces_;
  sync::ConversationCreation& creation_;
};

}  // namespace ravok::conversations
