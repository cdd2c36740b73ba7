#pragma once
// The Friends page ("/friends") over the branch's own `FriendsCubit`: placeholder rows until the
// state is loaded, the empty state, or the requests (incoming, then outgoing, newest first) and the
// friends with the All/Online choice, whose dots, words and "Online" filter follow the presence
// store live. Accept, decline and cancel run through the holder (one verb per person); a friend row
// opens a new chat, and its menu messages, calls, video-calls or unfriends after a confirmation.
// A refusal of a verb is shown once as a failure toast and cleared. The add-friend sheet sends a
// request by username and keeps itself open with the refusal under the field.
//
// Main thread. Work that ends after the page went is dropped (toasts included).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

#include "core/base/broadcast.h"
#include "features/people/friends_cubit.h"
#include "features/people/keyed_rows.h"
#include "features/people/people_env.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::sync {
class FriendPresenceStore;
}

namespace ravok::people {

// The shared unfriend confirmation: "Remove {name} from your friends?"; confirmed, the holder's
// unfriend runs (its refusal lands in the holder's `actionError` and comes back; none when it was
// not confirmed or succeeded).
QCoro::Task<std::optional<LineChoice>> confirmUnfriend(PeopleEnv env, QPointer<FriendsCubit> friends, QString name,
                                                       QString userId);

class FriendRowsModel : public KeyedRowsModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Friends page")

 public:
  enum Kind { RequestsHeader, Incoming, Outgoing, FriendsHeader, FriendRow };
  Q_ENUM(Kind)
  enum Role { KindRole = Qt::UserRole + 1, UserIdRole, UsernameRole, PendingRole, PresenceRole, WordRole };

  struct Row {
    Kind kind = FriendRow;
    QString userId = {};
    QString username = {};
    bool pending = false;
    int presence = 0;
    QString word = {};
    bool operator==(const Row&) const = default;
  };

  using KeyedRowsModel::KeyedRowsModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void setRows(std::vector<Row> rows);
  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
};

class FriendsPageViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Friends page")
  // 0: placeholder rows, 1: no friends and no requests, 2: the list.
  Q_PROPERTY(int phase READ phase NOTIFY changed)
  Q_PROPERTY(bool onlineOnly READ onlineOnly NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(ravok::people::FriendRowsModel* rows READ rows CONSTANT)

 public:
  FriendsPageViewModel(PeopleEnv env, FriendsCubit& friends, sync::FriendPresenceStore* presence, PeopleDoors& doors,
                       QObject* parent = nullptr);
  ~FriendsPageViewModel() override;

  int phase() const;
  bool onlineOnly() const { return onlineOnly_; }
  bool refreshing() const { return refreshing_; }
  FriendRowsModel* rows() { return &rows_; }

  // Pull to refresh exists only on compact windows.
  Q_INVOKABLE bool pullableAt(qreal windowWidth, qreal windowHeight) const;
  Q_INVOKABLE void showOnline(bool online);
  Q_INVOKABLE void accept(const QString& userId);
  Q_INVOKABLE void decline(const QString& userId);
  Q_INVOKABLE void cancel(const QString& userId);
  // A friend row's tap: a new chat with the friend.
  Q_INVOKABLE void openChat(const QString& userId);
  // The friend row's menu; `name` is the name the row shows.
  Q_INVOKABLE ravok::design::RowActionList* friendMenu(const QString& userId, const QString& name);
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void openAddFriend();

  QList<design::RowAction> friendActions(const QString& userId, const QString& name);

 signals:
  void changed();

 private:
  void rebuild();
  void stateChanged();
  QCoro::Task<void> placeCall(QString userId, bool video);
  QCoro::Task<void> runRefresh();

  PeopleEnv env_;
  QPointer<FriendsCubit> friends_;
  sync::FriendPresenceStore* presence_;
  PeopleDoors& doors_;
  FriendRowsModel rows_;
  bool onlineOnly_ = false;
  bool refreshing_ = false;
  std::optional<LineChoice> shownError_;
  Subscription presenceWatch_;
};

// The add-friend sheet: a username, sent as typed (trimmed); the refusal stays under the field.
class AddFriendSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Friends page")
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool sending READ sending NOTIFY changed)

 public:
  AddFriendSheetModel(PeopleEnv env, FriendsCubit& friends, QObject* parent = nullptr);

  QString errorLine() const { return error_ ? error_->line(env_.texts()) : QString(); }
  bool sending() const { return sending_; }
  Q_INVOKABLE void submit(const QString& text);

 signals:
  void changed();
  // The request went: the sheet closes.
  void sent();

 private:
  QCoro::Task<void> run(QString text);

  PeopleEnv env_;
  QPointer<FriendsCubit> friends_;
  std::optional<LineChoice> error_;
  bool sending_ = false;
};

// Shows the add-friend sheet over the page (a dialog on wide windows, a bottom sheet on compact).
QCoro::Task<void> showAddFriendSheet(PeopleEnv env, QPointer<FriendsCubit> friends);

}  // namespace ravok::people
