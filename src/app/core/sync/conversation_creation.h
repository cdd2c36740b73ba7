#pragma once
// Starting direct conversations and groups and changing a group's members on the service, with
// the result mirrored into the local conversations table at once, so that a screen can open the
// conversation before the service's own events arrive (those then find the rows in place).
//
// Main thread. The service's refusals reach the caller as the API client's errors; a failed
// profile look-up only costs the name; a store failure after the service call leaves the
// conversation on the service without a local row and reaches the caller.

#include <QString>
#include <QStringList>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/keys/sender_key_manager.h"
#include "core/network/conversation_api.h"
#include "core/network/user_api.h"
#include "core/storage/app_database.h"
#include "core/sync/sync_ports.h"

namespace ravok::sync {

enum class GroupFormRefusal { noName, tooFewMembers };

// A group form the service is never asked about; the page shows its own line for the refusal.
class GroupFormException : public std::runtime_error {
 public:
  explicit GroupFormException(GroupFormRefusal refusal)
      : std::runtime_error(refusal == GroupFormRefusal::noName ? "Group name required"
                                                               : "Pick at least two other members"),
        refusal_(refusal) {}
  GroupFormRefusal refusal() const { return refusal_; }

 private:
  GroupFormRefusal refusal_;
};

class ConversationCreation {
 public:
  ConversationCreation(storage::AppDatabase& database, network::ConversationApi& conversations, network::UserApi& users,
                       storage::SignedInDevice& session, crypto::SenderKeyManager& senderKeys, FaceDirectory& faces)
      : database_(database),
        conversations_(conversations),
        users_(users),
        session_(session),
        senderKeys_(senderKeys),
        faces_(faces) {}

  // The conversation's id; its row named after the person when the profile gave a name.
  QCoro::Task<QString> ensureDirectConversation(QString participantId);
  // The others are the given ids once each, in text order, without the own id; fewer than two
  // (checked first) or a blank name is a GroupFormException before any request.
  QCoro::Task<QString> createGroupConversation(QStringList memberIds, QString name);
  // One request per user in order; the first failure ends the loop (earlier ones stay done) and
  // the stored roster is not read again. The members after the change, as the service lists them.
  QCoro::Task<QStringList> addGroupMembers(QString conversationId, QStringList userIds);
  // The own sender key of the group is renewed before its next use.
  QCoro::Task<QStringList> removeGroupMember(QString conversationId, QString userId);

 private:
  QCoro::Task<QStringList> storeServerRoster(QString conversationId);

  storage::AppDatabase& database_;
  network::ConversationApi& conversations_;
  network::UserApi& users_;
  storage::SignedInDevice& session_;
  crypto::SenderKeyManager& senderKeys_;
  FaceDirectory& faces_;
};

}  // namespace ravok::sync
