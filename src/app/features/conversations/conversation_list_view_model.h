#pragma once
// The chats list as its views draw it: the page ("Chats" with the new-conversation menu on compact
// windows) and `ConversationListView` in its four states (skeleton rows while loading, the error
// panel with "Retry", the empty panel with "Start a chat", the rows under the new-device banner
// and the failure bar). Rows are a list model keyed by conversation id: a change that keeps the
// order updates the changed rows in place, any other change resets the model.
//
// Main thread. Texts are chosen in C++ and chosen again when the language changes; names and
// previews are handed to the views as plain text. A peer's presence dot follows its changes.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <vector>

#include "features/conversations/bloc/conversation_list_bloc.h"
#include "features/conversations/conversations_env.h"
#include "shared/conversations/conversation_row.h"

class QQuickItem;

namespace ravok::conversations {

// Where the list's states come from: the one `ConversationListBloc` in the app.
class ConversationListSource {
 public:
  virtual ~ConversationListSource() = default;
  virtual const ConversationListState& current() const = 0;
  virtual void requestLoad() = 0;
  virtual QCoro::Task<void> refresh() = 0;
  virtual void dismissBanner() = 0;
  // The QObject whose stateChanged() tells of a new state.
  virtual StateHolderBase* notifier() = 0;
};

class BlocListSource final : public ConversationListSource {
 public:
  explicit BlocListSource(ConversationListBloc& bloc) : bloc_(bloc) {}
  const ConversationListState& current() const override { return bloc_.state(); }
  void requestLoad() override { bloc_.add(ConversationListLoadRequested{}); }
  QCoro::Task<void> refresh() override { return bloc_.refresh(); }
  void dismissBanner() override { bloc_.add(ConversationListDeviceBannerDismissed{}); }
  StateHolderBase* notifier() override { return &bloc_; }

 private:
  ConversationListBloc& bloc_;
};

class ConversationRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The chats list makes its rows")

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    TitleRole,
    SubtitleRole,
    TimeRole,
    UnreadRole,
    GroupRole,
    PeerRole,
    PresenceRole
  };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  struct Shown {
    QString id;
    QString title;
    QString subtitle;
    QString time;
    qint64 unread = 0;
    bool group = false;
    QString peer;
    int presence = 0;  // the peer's dot (`Presence`)
    bool operator==(const Shown&) const = default;
  };
  void setRows(std::vector<Shown> rows);
  // The dot of every direct row with this peer.
  void setPresence(const QString& peer, int presence);
  const std::vector<Shown>& rows() const { return rows_; }

 private:
  std::vector<Shown> rows_;
};

class ConversationListViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The chats page makes its view model")
  // 0 loading (also before the first load), 1 error, 2 ready.
  Q_PROPERTY(int phase READ phase NOTIFY changed FINAL)
  Q_PROPERTY(QString errorBody READ errorBody NOTIFY changed FINAL)
  Q_PROPERTY(bool deviceBanner READ deviceBanner NOTIFY changed FINAL)
  Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed FINAL)
  Q_PROPERTY(bool empty READ empty NOTIFY changed FINAL)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed FINAL)
  Q_PROPERTY(bool dense READ dense CONSTANT FINAL)
  Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY changed FINAL)
  Q_PROPERTY(ravok::conversations::ConversationRowsModel* rows READ rows CONSTANT FINAL)

 public:
  struct Doors {
    std::function<void()> startChat;
    std::function<void()> newGroup;
    std::function<void(const ConversationListRow&)> open;  // none: push "/chat/<id>"
    std::function<void(const QString& conversationId)> groupInfo;
    std::function<void(const QString& conversationId)> placeCall;
  };
  ConversationListViewModel(ConversationsEnv env, ConversationListSource& source, Doors doors, bool dense = false,
                            QObject* parent = nullptr);

  int phase() const;
  QString errorBody() const;
  bool deviceBanner() const;
  QString failureLine() const;
  bool empty() const;
  bool refreshing() const { return refreshing_; }
  bool dense() const { return dense_; }
  QString selectedId() const { return selectedId_; }
  void setSelectedId(const QString& id);
  ConversationRowsModel* rows() { return &rows_; }

  // The page was shown: the first frame asks the holder to load.
  Q_INVOKABLE void load() { source_.requestLoad(); }
  Q_INVOKABLE void retry();
  Q_INVOKABLE void open(const QString& conversationId);
  Q_INVOKABLE void startChat();
  Q_INVOKABLE void reviewDevices();
  Q_INVOKABLE void dismissBanner() { source_.dismissBanner(); }
  Q_INVOKABLE void showNewConversationMenu(QQuickItem* anchor);
  // The row's menu and its hover verbs (the first two that are not destructive, dense only).
  Q_INVOKABLE ravok::design::RowActionList* actionsFor(const QString& conversationId);
  Q_INVOKABLE ravok::design::RowActionList* hoverActionsFor(const QString& conversationId);

  // The row of the current ready state with this id, if any.
  std::optional<ConversationListRow> rowOf(const QString& id) const;

 signals:
  void changed();

 private:
  void rebuild();
  QList<design::RowAction> rowActions(const QString& conversationId);

  ConversationsEnv env_;
  ConversationListSource& source_;
  Doors doors_;
  bool dense_;
  bool refreshing_ = false;
  QString selectedId_;
  ConversationRowsModel rows_;
  Subscription presenceWatch_;
};

}  // namespace ravok::conversations
