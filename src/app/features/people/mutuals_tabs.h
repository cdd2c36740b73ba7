#pragma once
// The lower part of another person's profile: the servers both people are in and the friends
// they share, as the service listed them, with the totals it counted. Servers show first every
// time the tabs appear; a tab lists its rows, or its empty line, and "and {count} more" when the
// total exceeds the rows listed. A friend's row opens that friend's profile and offers "View
// profile" and "Message" as its context menu; a server's row goes to the server.
//
// Main thread. Names from the service are plain text.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QList>
#include <functional>

#include "core/network/user_api.h"
#include "l10n/app_localizations.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::people {

// "and {count} more" when `total` exceeds `listed`; empty otherwise.
QString remainderLine(const l10n::AppLocalizations& texts, qint64 total, qsizetype listed);

struct MutualsActions {
  std::function<void(const network::MutualFriend&)> openFriend;
  std::function<void(const network::MutualFriend&)> messageFriend;
  std::function<void(const network::MutualServer&)> openServer;
};

class MutualsTabsModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a profile")
  // 0 servers, 1 friends
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
  Q_PROPERTY(QString serversLabel READ serversLabel NOTIFY changed)
  Q_PROPERTY(QString friendsLabel READ friendsLabel NOTIFY changed)
  Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY changed)
  Q_PROPERTY(QString remainder READ remainder NOTIFY changed)

 public:
  enum Role { KeyRole = Qt::UserRole + 1, RowIdRole, NameRole, ServerRole };

  MutualsTabsModel(l10n::Translations& translations, MutualsActions actions, QObject* parent = nullptr);

  // Another profile's lists; the servers tab again.
  void setLists(QList<network::MutualFriend> friends, qint64 friendTotal, QList<network::MutualServer> servers,
                qint64 serverTotal);

  int tab() const { return tab_; }
  void setTab(int tab);
  QString serversLabel() const;
  QString friendsLabel() const;
  // The selected tab's empty line, when it lists nothing.
  QString emptyLine() const;
  QString remainder() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void open(int row);
  // A friend row's context menu; none for a server row.
  Q_INVOKABLE ravok::design::RowActionList* actionsFor(int row);

 signals:
  void changed();

 private:
  l10n::AppLocalizations texts() const;

  l10n::Translations& translations_;
  MutualsActions actions_;
  QList<network::MutualFriend> friends_;
  QList<network::MutualServer> servers_;
  qint64 friendTotal_ = 0;
  qint64 serverTotal_ = 0;
  int tab_ = 0;
};

}  // namespace ravok::people
