#pragma once
// The members page of one server ("/servers/:serverId/members") and its member list: the tabs
// (members, bots when the caller manages the server or there is a bot, banned for those who may
// ban), the list as rows of sections (ladder groups, then the bots) with one row per member, the
// ban list, the selection of the members the caller may kick or ban with the bulk verbs, and the
// count texts. Every action goes through the page's members holder; each failure is told once as
// a failure toast, and leaving the server leaves the page. A member's row opens the member's card.
// What the view reads is worked out once per redraw, and the states of one turn of the event loop
// (a bulk kick's re-reads) are drawn once; the bulk verbs follow the selection alone.
//
// Main thread. The page owns its holder and closes it when it goes. Names are plain text.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/pages/member_rules.h"
#include "features/servers/servers_env.h"
#include "features/servers/views/member_verbs.h"
#include "features/servers/views/server_user_cards.h"
#include "shared/design/widgets/selection_controller.h"

namespace ravok::servers {

// The member list as rows: a section's label, then its members; the read-all legend last.
class MembersListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The members page makes its list")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Role {
    KindRole = Qt::UserRole + 1,  // "section", "member", "legend"
    KeyRole,                      // the member's user id; "section-<i>" for a label
    LabelRole,                    // a section's label
    AddBotRole,                   // the bots section's add button
    NameRole,
    HandleRole,     // "@username" or ""
    NameColorRole,  // "#rrggbb" or ""
    OwnRole,
    OwnerRole,  // the owner tag's text, or ""
    BotRole,
    SwitchedOffRole,
    ReadAllRole,
    DividerRole,
    PresenceRole,  // a friend's presence dot (`Presence` in QML), else none
  };
  struct Row {
    QString kind;
    QString key;
    QString label;
    bool addBot = false;
    QString name;
    QString handle;
    QString nameColor;
    bool own = false;
    QString owner;
    bool bot = false;
    bool switchedOff = false;
    bool readAll = false;
    bool divider = false;
    int presence = 0;
    bool operator==(const Row&) const = default;
  };

  explicit MembersListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Changes only the rows that differ when the length holds; else resets.
  void setRows(QList<Row> rows);
  const QList<Row>& rows() const { return rows_; }

 signals:
  void countChanged();

 private:
  QList<Row> rows_;
};

// The list's rows for a state.
// A friend's presence by user id; none for anyone else.
using PresenceLookup = std::function<std::optional<FriendPresenceState>(const QString& userId)>;

// With `selectable`, the ids the caller may select go there in the same pass, in section order
// (`selectableMemberIds`). With `presence`, a friend's row (not the caller's own) carries the dot
// and the state word after the handle.
QList<MembersListModel::Row> memberListRows(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                                            const std::optional<network::Permissions>& permissions,
                                            QStringList* selectable = nullptr, const PresenceLookup& presence = {});

// The workspace's members pane: the roster of the chosen server, dense and without dividers, the
// number of people beside its heading once ready, and the failure's line with "Try again".
class MembersPaneModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The workspace makes its members pane")
  Q_PROPERTY(QString status READ status NOTIFY changed)  // "loading", "ready", "error"
  // The number of people once ready, else "".
  Q_PROPERTY(QString count READ count NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool noMembers READ noMembers NOTIFY changed)
  Q_PROPERTY(ravok::servers::MembersListModel* list READ list CONSTANT)

 public:
  explicit MembersPaneModel(ServersEnv env, QObject* parent = nullptr);

  // The chosen server's holder (none without a server), the caller's permissions there and the
  // card host its rows open cards through.
  void follow(QPointer<ServerMembersBloc> members, std::optional<network::Permissions> permissions,
              QPointer<ServerUserCards> cards, PresenceLookup presence = {});
  QString status() const;
  QString count() const;
  QString errorText() const;
  bool noMembers() const { return !members_ || members_->state().members.isEmpty(); }
  MembersListModel* list() const { return list_; }

  // The failure's "Try again".
  Q_INVOKABLE void retry();
  // The member's card at the row, or at (x, y) of it when `atPointer`.
  Q_INVOKABLE void openMember(const QString& userId, QQuickItem* item, bool atPointer = false, qreal x = 0,
                              qreal y = 0);

 signals:
  void changed();

 private:
  void refresh();

  ServersEnv env_;
  QPointer<ServerMembersBloc> members_;
  std::optional<network::Permissions> permissions_;
  QPointer<ServerUserCards> cards_;
  PresenceLookup presence_;
  MembersListModel* list_;
  QMetaObject::Connection following_;
  bool refreshAsked_ = false;
};

struct MembersPageParts {
  ServersEnv env;
  QString serverName;
  std::optional<network::Permissions> permissions;
  std::function<void()> back;
  // The caller left the server: the router goes to "/servers".
  std::function<void()> left;
  // The bots section's "Add a bot"; none: no add button.
  std::function<void()> addBot;
  // What the member's cards reach in the app.
  UserCardPorts cards;
  // The Bots tab's view and its model over the page's holder (made with the page, owned by it);
  // none: the tab lists the bots like any member.
  QUrl botsTabView = {};
  std::function<QObject*(ServerMembersBloc& bloc, QObject* parent)> botsTab = {};
  // A tap on a bot opens its page in this server; none: its verbs as for any member.
  std::function<void(ServerMembersBloc& bloc, const QString& botUserId)> openBot = {};
};

class ServerMembersPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router makes the members page")
  Q_PROPERTY(QString status READ status NOTIFY changed)  // "loading", "ready", "error"
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // Each: {value, label, key}; shown when there are two or more.
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
  Q_PROPERTY(QString tab READ tab NOTIFY changed)
  Q_PROPERTY(QStringList selectable READ selectable NOTIFY changed)
  Q_PROPERTY(ravok::design::SelectionController* selection READ selection CONSTANT)
  Q_PROPERTY(bool bulkKick READ bulkKick NOTIFY bulkChanged)
  Q_PROPERTY(bool bulkBan READ bulkBan NOTIFY bulkChanged)
  Q_PROPERTY(ravok::servers::MembersListModel* list READ list CONSTANT)
  Q_PROPERTY(bool noMembers READ noMembers NOTIFY changed)
  // Each ban: {key, userId, title, line, bot}.
  Q_PROPERTY(QVariantList bans READ bans NOTIFY changed)
  Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
  // A pull-to-refresh runs (compact windows only).
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  // The Bots tab from the bots room; an empty view and null: the plain list.
  Q_PROPERTY(QUrl botsTabView READ botsTabView CONSTANT)
  Q_PROPERTY(QObject* botsTabModel READ botsTabModel CONSTANT)

 public:
  ServerMembersPageModel(std::unique_ptr<ServerMembersBloc> bloc, MembersPageParts parts, QObject* parent = nullptr);
  ~ServerMembersPageModel() override;

  ServerMembersBloc& bloc() const { return *bloc_; }
  QString status() const;
  QString subtitle() const { return subtitle_; }
  QString errorText() const;
  QVariantList tabs() const { return tabs_; }
  QString tab() const;
  QStringList selectable() const { return selectable_; }
  design::SelectionController* selection() const { return selection_; }
  bool bulkKick() const { return bulkKick_; }
  bool bulkBan() const { return bulkBan_; }
  MembersListModel* list() const { return list_; }
  bool noMembers() const { return bloc_->state().members.isEmpty(); }
  QVariantList bans() const { return bans_; }
  bool compact() const { return compact_; }
  void setCompact(bool compact);
  bool refreshing() const { return refreshing_; }
  QUrl botsTabView() const { return botsTab_ ? parts_.botsTabView : QUrl(); }
  QObject* botsTabModel() const { return botsTab_; }

  // The page's first frame, and Retry.
  Q_INVOKABLE void load();
  // Pull-to-refresh.
  Q_INVOKABLE void refresh();
  // Clears the selection, then shows the tab.
  Q_INVOKABLE void selectTab(const QString& value);
  // The bulk toolbar's confirmation texts for `count` rows, and the verb itself.
  Q_INVOKABLE QString bulkTitle(const QString& key, int count) const;
  Q_INVOKABLE QString bulkMessage(const QString& key, int count) const;
  Q_INVOKABLE void runBulk(const QString& key);
  // The member's card at the row, or at (x, y) of it when `atPointer`.
  Q_INVOKABLE void openMember(const QString& userId, QQuickItem* item, bool atPointer = false, qreal x = 0,
                              qreal y = 0);
  ServerUserCards* cards() const { return cards_; }
  Q_INVOKABLE void unban(const QString& userId);
  Q_INVOKABLE void addBot();
  Q_INVOKABLE void goBack();

 signals:
  void changed();
  void bulkChanged();

 private:
  std::optional<MemberBulkVerb> bulkVerb(const QString& key) const;
  QList<MembersTab> offered() const;
  // A new state: its failure is told and leaving leaves at once; the rest is drawn after the turn.
  void onState();
  void redraw();
  void followSelection();

  std::unique_ptr<ServerMembersBloc> bloc_;
  MembersPageParts parts_;
  design::SelectionController* selection_;
  MembersListModel* list_;
  ServerUserCards* cards_;
  MembersTab tab_ = MembersTab::members;
  bool compact_ = false;
  QObject* botsTab_ = nullptr;
  quint64 toldErrors_ = 0;
  bool left_ = false;
  bool redrawAsked_ = false;
  bool refreshing_ = false;
  QStringList selectable_;
  QString subtitle_;
  QVariantList tabs_;
  QVariantList bans_;
  bool bulkKick_ = false;
  bool bulkBan_ = false;
};

}  // namespace ravok::servers
