#pragma once
// The members page of one server ("/servers/:serverId/members") and its member list: the tabs
// (members, bots when the caller manages the server or there is a bot, banned for those who may
// ban), the list as rows of sections (ladder groups, then the bots) with one row per member, the
// ban list, the selection of the members the caller may kick or ban with the bulk verbs, and the
// count texts. Every action goes through the page's members holder; each failure is told once as
// a failure toast, and leaving the server leaves the page.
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
#include "features/servers/member_rules.h"
#include "features/servers/member_verbs.h"
#include "features/servers/servers_env.h"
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
QList<MembersListModel::Row> memberListRows(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                                            const std::optional<network::Permissions>& permissions);

struct MembersPageParts {
  ServersEnv env;
  QString serverName;
  std::optional<network::Permissions> permissions;
  std::function<void()> back;
  // The caller left the server: the router goes to "/servers".
  std::function<void()> left;
  // What the member verbs open (the role sheet, the transfer question, the move sheet).
  MemberVerbDoors doors;
  // The bots section's "Add a bot".
  std::function<void()> addBot;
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
  Q_PROPERTY(bool bulkKick READ bulkKick NOTIFY changed)
  Q_PROPERTY(bool bulkBan READ bulkBan NOTIFY changed)
  Q_PROPERTY(ravok::servers::MembersListModel* list READ list CONSTANT)
  Q_PROPERTY(bool noMembers READ noMembers NOTIFY changed)
  // Each ban: {key, userId, title, line, bot}.
  Q_PROPERTY(QVariantList bans READ bans NOTIFY changed)
  Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
  // The Bots tab from the bots room; an empty view and null: the plain list.
  Q_PROPERTY(QUrl botsTabView READ botsTabView CONSTANT)
  Q_PROPERTY(QObject* botsTabModel READ botsTabModel CONSTANT)

 public:
  ServerMembersPageModel(std::unique_ptr<ServerMembersBloc> bloc, MembersPageParts parts, QObject* parent = nullptr);
  ~ServerMembersPageModel() override;

  ServerMembersBloc& bloc() const { return *bloc_; }
  QString status() const;
  QString subtitle() const;
  QString errorText() const;
  QVariantList tabs() const;
  QString tab() const;
  QStringList selectable() const;
  design::SelectionController* selection() const { return selection_; }
  bool bulkKick() const { return bulkVerb(QStringLiteral("bulk-kick")).has_value(); }
  bool bulkBan() const { return bulkVerb(QStringLiteral("bulk-ban")).has_value(); }
  MembersListModel* list() const { return list_; }
  bool noMembers() const { return bloc_->state().members.isEmpty(); }
  QVariantList bans() const;
  bool compact() const { return compact_; }
  void setCompact(bool compact);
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
  // The member's verbs as a menu at the row (the card's server verbs).
  Q_INVOKABLE void openMember(const QString& userId, QQuickItem* item);
  Q_INVOKABLE void unban(const QString& userId);
  Q_INVOKABLE void addBot();
  Q_INVOKABLE void goBack();

  // The verbs of a member's row, as the state stands.
  QList<design::RowAction> memberVerbs(const QString& userId) const;

 signals:
  void changed();

 private:
  std::optional<MemberBulkVerb> bulkVerb(const QString& key) const;
  QList<MembersTab> offered() const;
  void onState();

  std::unique_ptr<ServerMembersBloc> bloc_;
  MembersPageParts parts_;
  design::SelectionController* selection_;
  MembersListModel* list_;
  MembersTab tab_ = MembersTab::members;
  bool compact_ = false;
  QObject* botsTab_ = nullptr;
  quint64 toldErrors_ = 0;
  bool left_ = false;
};

}  // namespace ravok::servers
