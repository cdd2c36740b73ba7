/*
 * Feeds the blocked users list and the chat banner from the block list. The body model copies the
 * list's people into a row model on every change, while the banner follows a single peer through
 * BlockedBuilder. Unblocking from either only starts unblockPerson(); the views change when the
 * list reports the result, not when the button is pressed.
 */
#include "features/people/blocked_users.h"

#include "core/base/task.h"

namespace ravok::people {

QString blockedBannerLine(const l10n::AppLocalizations& texts, const std::optional<QString>& username) {
  // An empty username counts as unknown, which avoids a line with a bare "@".
  if (username && !username->isEmpty()) return texts.text("blockedBannerNamed").arg(*username);
  return texts.text("chatBlockedBanner");
}

void BlockedPeopleModel::setPeople(QList<sync::BlockedPerson> people) {
  // A reset makes attached views rebuild their rows, so an unchanged list is left alone.
  if (people == people_) return;
  beginResetModel();
  people_ = std::move(people);
  endResetModel();
}

// The list is flat: a valid parent is a row, and rows have no children.
int BlockedPeopleModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(people_.size()); }

QVariant BlockedPeopleModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= people_.size()) return {};
  const sync::BlockedPerson& person = people_.at(index.row());
  switch (role) {
    case UserIdRole:
      return person.userId;
    case UsernameRole:
      return person.username.value_or(QString());
    case DisplayNameRole:
      return person.displayName.value_or(QString());
    default:
      return {};
  }
}

QHash<int, QByteArray> BlockedPeopleModel::roleNames() const {
  return {{UserIdRole, "userId"}, {UsernameRole, "username"}, {DisplayNameRole, "displayName"}};
}

BlockedUsersBodyModel::BlockedUsersBodyModel(PeopleEnv env, PeopleServices services, QObject* parent)
    : QObject(parent), env_(std::move(env)), services_(std::move(services)) {
  sync::BlockList* list = services_.blocks;
  // Without a list nothing subscribes, so read() is never called and may use services_.blocks
  // unchecked.
  if (!list) return;
  changes_ = list->changes().listen([this](const sync::BlockedPeople&) { read(); });
  read();
  // The stored list shows at once; the service's follows (a failed refresh changes nothing).
  runDetached(QStringLiteral("refreshing the blocked users"), list->refresh());
}

void BlockedUsersBodyModel::read() {
  // Taken before the rows are replaced. `changed` serves only the `empty` property; row changes
  // reach the view through people_ itself.
  const bool wasEmpty = empty();
  people_.setPeople(services_.blocks->people());
  if (wasEmpty != empty()) emit changed();
}

void BlockedUsersBodyModel::unblock(const QString& userId) {
  // Passing `this` as the context drops the failure toast if the body is gone by the time the
  // service answers.
  runDetached(QStringLiteral("unblocking"), unblockPerson(env_, services_, this, userId, services_.blocks));
}

// watch_ is built from the member services_, as the parameter has been moved from by then;
// services_ must therefore stay declared before watch_.
BlockedBannerModel::BlockedBannerModel(PeopleEnv env, PeopleServices services, QString peerId, bool wide,
                                       QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      services_(std::move(services)),
      watch_(services_.blocks, std::move(peerId)),
      wide_(wide) {
  connect(&watch_, &BlockedBuilder::changed, this, &BlockedBannerModel::changed);
  // The line is translated text, so a language change must make the view read it again.
  connect(&env_.translations, &l10n::Translations::changed, this, &BlockedBannerModel::changed);
}

QString BlockedBannerModel::line() const {
  // A person who isn't blocked has no entry and gets the nameless line, so the view should go by
  // `blocked` to decide whether to show it.
  return blockedBannerLine(env_.texts(), watch_.person() ? watch_.person()->username : std::nullopt);
}

void BlockedBannerModel::unblock() {
  runDetached(QStringLiteral("unblocking"), unblockPerson(env_, services_, this, watch_.userId(), services_.blocks));
}

}  // namespace ravok::people
