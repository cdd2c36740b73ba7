#pragma once
// The friend picker: the friends read once per opening (presence follows live), ordered and
// narrowed by the picker model, ticked by the user; a full username that names no friend offers a
// lookup, and the person found joins the list as "Added". Group creation embeds the body; group
// info's "Add member" opens `showFriendsPicker` (a dialog on wide windows that confirms once, a
// page on compact ones) and gets the confirmed people back.
//
// Main thread. A lookup that ends after the picker went is dropped; without a user client the add
// row does nothing. A failed read of the friends shows an empty picker (lookups still work).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/network/user_api.h"
#include "features/people/keyed_rows.h"
#include "features/people/people_env.h"
#include "shared/design/widgets/friends_picker_model.h"

namespace ravok::sync {
class FriendPresenceStore;
}

namespace ravok::people {

// What the picker reads and asks.
class PickerSources {
 public:
  virtual ~PickerSources() = default;
  // The friends table once: username, then user id.
  virtual QCoro::Task<std::vector<storage::Friend>> friends() = 0;
  // None when no presence store is there.
  virtual sync::FriendPresenceStore* presence() = 0;
  // Whether a user client is there to look people up.
  virtual bool canLookUp() const = 0;
  // GET "/v1/users/by-username/<name>"; an unknown name fails with the service's 404.
  virtual QCoro::Task<network::UserProfile> findByUsername(QString username) = 0;
  // Records the person's picture stamp in the face directory.
  virtual QCoro::Task<void> rememberFace(QString userId, std::optional<QString> avatar) = 0;
};

class PickerRowsModel : public KeyedRowsModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the friend picker")

 public:
  enum Kind { Resolved, AddByUsername, Friend };
  Q_ENUM(Kind)
  enum Role { KindRole = Qt::UserRole + 1, UserIdRole, TitleRole, SubtitleRole, PresenceRole, CheckedRole, MemberRole };
  struct Row {
    Kind kind = Friend;
    QString userId = {};  // the candidate for the add row
    QString title = {};
    QString subtitle = {};
    int presence = 0;
    bool checked = false;
    bool member = false;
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

class FriendsPickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the friend picker")
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool resolving READ resolving NOTIFY changed)
  Q_PROPERTY(bool emptyState READ emptyState NOTIFY changed)
  Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
  // Whether the body moves focus into the search field when it appears (the dialog).
  Q_PROPERTY(bool takesFocus READ takesFocus CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(ravok::people::PickerRowsModel* rows READ rows CONSTANT)

 public:
  enum class ResolveError { notFound, failed, bot };

  FriendsPickerModel(PeopleEnv env, PickerSources& sources, QSet<QString> alreadyMemberIds, bool takesFocus,
                     QString title = {}, QObject* parent = nullptr);
  ~FriendsPickerModel() override;

  bool loaded() const { return friends_.has_value(); }
  const QString& query() const { return query_; }
  // Every change clears the lookup's error.
  void setQuery(const QString& text);
  QString errorLine() const;
  bool resolving() const { return resolving_; }
  bool emptyState() const;
  bool canConfirm() const { return !selection().empty(); }
  bool takesFocus() const { return takesFocus_; }
  const QString& title() const { return title_; }
  PickerRowsModel* rows() { return &rows_; }

  // The picked friends in the order of picking, then the people looked up, in that order.
  std::vector<PickedUser> selection() const;
  // Hears the selection after every change.
  void onSelection(std::function<void(const std::vector<PickedUser>&)> listener) { listener_ = std::move(listener); }

  Q_INVOKABLE void toggleFriend(const QString& userId, bool ticked);
  Q_INVOKABLE void removeNonFriend(const QString& userId);
  Q_INVOKABLE void resolveByUsername(const QString& candidate);
  // The dialog's and the page's "Add": closes with the selection, once.
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void dismiss();
  // Enter and numpad Enter fire "Add" while something is picked and the focus is in no text field.
  Q_INVOKABLE bool enterConfirms(QObject* focused) const;

 signals:
  void changed();
  // The dialog or page closes: a list of {"userId", "username"} maps, or nothing when dismissed.
  void closeRequested(const QVariant& value);

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> resolve(QString candidate);
  void rebuild();
  void emitSelection();

  PeopleEnv env_;
  PickerSources& sources_;
  QSet<QString> alreadyMemberIds_;
  bool takesFocus_;
  QString title_;
  std::optional<std::vector<storage::Friend>> friends_;
  std::vector<PickedUser> picked_;
  std::vector<PickedUser> resolved_;
  QString query_;
  std::optional<ResolveError> error_;
  bool resolving_ = false;
  bool confirmed_ = false;
  PickerRowsModel rows_;
  Subscription presenceWatch_;
  std::function<void(const std::vector<PickedUser>&)> listener_;
};

QVariantList pickedToVariant(const std::vector<PickedUser>& picked);
std::vector<PickedUser> pickedFromVariant(const QVariant& value);

// The people the user confirmed, or none when the picker was cancelled or dismissed.
QCoro::Task<std::optional<std::vector<PickedUser>>> showFriendsPicker(PeopleEnv env, PickerSources& sources,
                                                                      QSet<QString> alreadyMemberIds, QString title);

}  // namespace ravok::people
