#pragma once
// Sending a server's invite link to friends who are not in it yet. `InviteFriends` reaches the
// friends table, the member roster, direct conversations and the send pipeline through ports the
// app fills; a send never throws: whatever fails on its way, the conversation or the pipeline
// itself, comes back as a failure, so the friend's row never stays marked as sending.
//
// `SendToFriendsModel` is the list under the code: the friends to offer (not members, in the
// table's order) loaded once, ordered by presence and folded label on every presence change,
// narrowed by the search, each with its send mark. The marks live as long as the list; a new
// invite link makes a new list.
//
// Main thread. Names and the link are plain text.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/storage/tables.h"
#include "core/sync/message_send_result.h"
#include "core/sync/presence.h"
#include "features/servers/servers_env.h"
#include "shared/design/widgets/friends_picker_model.h"

namespace ravok::servers {

struct InviteFriendsPorts {
  std::function<QCoro::Task<std::vector<storage::Friend>>()> friends;
  std::function<QCoro::Task<QSet<QString>>(QString serverId)> memberIds;  // every page of the roster
  std::function<QCoro::Task<QString>(QString userId)> ensureDirectConversation;
  std::function<QCoro::Task<sync::MessageSendResult>(QString conversationId, QString text)> sendText;
  sync::FriendPresenceStore* presence = nullptr;  // outlives the lists
};

class InviteFriends {
 public:
  explicit InviteFriends(InviteFriendsPorts ports) : ports_(std::move(ports)) {}

  QCoro::Task<std::vector<storage::Friend>> all() const;
  QCoro::Task<QSet<QString>> memberIds(QString serverId) const;
  // The text as a plain message of the direct conversation with the user; never throws.
  QCoro::Task<sync::MessageSendResult> send(QString userId, QString text) const;
  sync::FriendPresenceStore* presence() const { return ports_.presence; }

 private:
  InviteFriendsPorts ports_;
};

class SendToFriendsModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The invite view makes its friends list")
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)
  Q_PROPERTY(bool noneToOffer READ noneToOffer NOTIFY changed)
  Q_PROPERTY(bool noMatch READ noMatch NOTIFY changed)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)

 public:
  enum Role { UserIdRole = Qt::UserRole + 1, LabelRole, PresenceWordRole, PresenceDotRole, MarkRole, KeyRole };
  enum class Mark { none, sending, sent };

  SendToFriendsModel(ServersEnv env, std::shared_ptr<const InviteFriends> friends, QString serverId, QString text,
                     bool inDialog, QObject* parent = nullptr);

  // Loads once; the view calls it when it is first shown.
  void start();

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool loading() const { return loading_; }
  QString failureLine() const;
  bool noneToOffer() const { return !loading_ && !failure_ && offered_.empty(); }
  bool noMatch() const { return !loading_ && !failure_ && !offered_.empty() && shown_.empty(); }
  const QString& search() const { return search_; }
  void setSearch(const QString& search);
  bool inDialog() const { return inDialog_; }
  const QString& text() const { return text_; }
  Mark markOf(const QString& userId) const { return marks_.value(userId, Mark::none); }
  const std::vector<people::PickerFriend>& shown() const { return shown_; }

  // Nothing while the friend has a mark.
  Q_INVOKABLE void send(const QString& userId);

 signals:
  void changed();

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> sendTo(QString userId, QString label);
  void reorder();

  ServersEnv env_;
  std::shared_ptr<const InviteFriends> friends_;
  const QString serverId_;
  const QString text_;
  const bool inDialog_;
  bool started_ = false;
  bool loading_ = true;
  std::exception_ptr failure_;
  std::vector<storage::Friend> offered_;
  std::vector<people::PickerFriend> shown_;
  QString search_;
  QHash<QString, Mark> marks_;
  Subscription presenceChanges_;
};

}  // namespace ravok::servers
