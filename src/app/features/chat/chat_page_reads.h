#pragma once
// The chat page's reads over the local store: the stored conversation, whether it predates this
// device, whether the user moderates it and the face directory's names. The own user id and the
// service's member list come from the composition (the session and the conversation client).
//
// Main thread; the reads run on the store's worker. Failures are thrown to the view model, which
// leaves the page as its input facts made it.

#include <functional>

#include "core/storage/app_database.h"
#include "features/chat/chat_view_model.h"

namespace ravok::chats {

class DatabaseChatPageReads final : public ChatPageReads {
 public:
  using OwnId = std::function<QCoro::Task<std::optional<QString>>()>;
  // None when the service's conversation routes are not available.
  using Members = std::function<std::optional<QCoro::Task<QStringList>>(QString conversationId)>;

  DatabaseChatPageReads(storage::AppDatabase& database, OwnId ownId, Members members = {})
      : database_(database), ownId_(std::move(ownId)), members_(std::move(members)) {}

  QCoro::Task<std::optional<QString>> ownUserId() override { return ownId_(); }
  QCoro::Task<std::optional<storage::Conversation>> conversation(QString conversationId) override;
  QCoro::Task<bool> predatesDevice(QString conversationId) override;
  QCoro::Task<bool> moderates(QString conversationId, QString userId) override;
  QCoro::Task<QHash<QString, storage::FaceNames>> userNames(QStringList ids) override;
  std::optional<QCoro::Task<QStringList>> fetchMembers(QString conversationId) override {
    if (!members_) return std::nullopt;
    return members_(conversationId);
  }

 private:
  storage::AppDatabase& database_;
  OwnId ownId_;
  Members members_;
};

}  // namespace ravok::chats
