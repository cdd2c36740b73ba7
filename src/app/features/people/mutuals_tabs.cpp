/*
 * Shows two lists, servers and friends, through one list model; tab_ decides which of them
 * rowCount(), data() and open() use. Replacing the lists or switching the tab changes the whole
 * set of rows, so both happen inside a model reset, followed by changed for the labels and lines
 * around the list. Those texts are looked up when read, in the current language.
 */
#include "features/people/mutuals_tabs.h"

#include "core/identity/user_label.h"

namespace ravok::people {

// A total of 12 with 10 listed gives 2 more; a total of 3 with 5 listed gives -2 and so no line.
QString remainderLine(const l10n::AppLocalizations& texts, qint64 total, qsizetype listed) {
  const qint64 more = total - qint64(listed);
  return more > 0 ? texts.text("mutualsMore").arg(more) : QString();
}

MutualsTabsModel::MutualsTabsModel(l10n::Translations& translations, MutualsActions actions, QObject* parent)
    : QAbstractListModel(parent), translations_(translations), actions_(std::move(actions)) {
  // Relays a language change to the text properties; data() uses no translated text, so the rows
  // need no reset.
  connect(&translations_, &l10n::Translations::changed, this, &MutualsTabsModel::changed);
}

l10n::AppLocalizations MutualsTabsModel::texts() const {
  const QString locale = translations_.localeName();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

void MutualsTabsModel::setLists(QList<network::MutualFriend> friends, qint64 friendTotal,
                                QList<network::MutualServer> servers, qint64 serverTotal) {
  // The reset opens before the first assignment because views must not see the row count change
  // outside it. tab_ belongs inside too, since it selects the list being counted.
  beginResetModel();
  friends_ = std::move(friends);
  servers_ = std::move(servers);
  friendTotal_ = friendTotal;
  serverTotal_ = serverTotal;
  tab_ = 0;
  endResetModel();
  emit changed();
}

void MutualsTabsModel::setTab(int tab) {
  // Choosing the current tab again does nothing, which spares the view a reset that would rebuild
  // its delegates.
  if ((tab != 0 && tab != 1) || tab == tab_) return;
  beginResetModel();
  tab_ = tab;
  endResetModel();
  emit changed();
}

QString MutualsTabsModel::serversLabel() const { return texts().text("mutualsServers").arg(serverTotal_); }

QString MutualsTabsModel::friendsLabel() const { return texts().text("mutualsFriends").arg(friendTotal_); }

QString MutualsTabsModel::emptyLine() const {
  if (rowCount() > 0) return {};
  return texts().text(tab_ == 0 ? "mutualsNoServers" : "mutualsNoFriends");
}

QString MutualsTabsModel::remainder() const {
  // With a total of 4 but no rows listed, emptyLine() speaks alone and no remainder is added.
  if (rowCount() == 0) return {};
  return tab_ == 0 ? remainderLine(texts(), serverTotal_, servers_.size())
                   : remainderLine(texts(), friendTotal_, friends_.size());
}

int MutualsTabsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return int(tab_ == 0 ? servers_.size() : friends_.size());
}

QVariant MutualsTabsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (tab_ == 0) {
    const network::MutualServer& server = servers_.at(index.row());
    switch (role) {
      case KeyRole:
        // The prefix keeps keys apart between the tabs: id "7" gives "mutual-server-7" here and
        // "mutual-friend-7" for a friend.
        return QStringLiteral("mutual-server-") + server.id;
      case RowIdRole:
        return server.id;
      case NameRole:
        return server.name;
      case ServerRole:
        return true;
      default:
        return {};
    }
  }
  const network::MutualFriend& person = friends_.at(index.row());
  switch (role) {
    case KeyRole:
      return QStringLiteral("mutual-friend-") + person.userId;
    case RowIdRole:
      return person.userId;
    case NameRole:
      return identity::resolveUserName(person.displayName, person.userId, person.username);
    case ServerRole:
      return false;
    default:
      return {};
  }
}

QHash<int, QByteArray> MutualsTabsModel::roleNames() const {
  return {{KeyRole, "key"}, {RowIdRole, "rowId"}, {NameRole, "name"}, {ServerRole, "server"}};
}

void MutualsTabsModel::open(int row) {
  // The row number comes from the caller and is checked against the selected tab, as the lists'
  // at() needs a valid index.
  if (row < 0 || row >= rowCount()) return;
  if (tab_ == 0) {
    if (actions_.openServer) actions_.openServer(servers_.at(row));
  } else if (actions_.openFriend) {
    actions_.openFriend(friends_.at(row));
  }
}

design::RowActionList* MutualsTabsModel::actionsFor(int row) {
  if (tab_ != 1 || row < 0 || row >= rowCount()) return nullptr;
  const l10n::AppLocalizations t = texts();
  const network::MutualFriend person = friends_.at(row);
  design::RowAction view;
  view.label = t.text("conversationsViewProfile");
  view.icon = QStringLiteral("person_outline");
  view.key = QStringLiteral("mutual-friend-view-profile");
  // Captures copies of the callback and the person, not the row or the model, so the action still
  // means the same friend after setLists() has replaced the list.
  view.onSelected = [open = actions_.openFriend, person] {
    if (open) open(person);
  };
  design::RowAction message;
  message.label = t.text("userProfileMessage");
  message.icon = QStringLiteral("chat_bubble_outline");
  message.key = QStringLiteral("mutual-friend-message");
  message.onSelected = [send = actions_.messageFriend, person] {
    if (send) send(person);
  };
  return new design::RowActionList({view, message});
}

}  // namespace ravok::people
