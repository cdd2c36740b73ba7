#pragma once
// The friend picker's rules as pure functions: the query as typed becomes a bare, folded name; the
// friends come online first, then away, then offline, each group by folded label; a query narrows
// them by label; a query that names no friend but has a username's form offers a lookup; and the
// empty-list message shows only for a query that left nothing. The list for sending a server
// invite to friends keeps the same order and filter.
//
// Pure functions; any thread.

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/storage/tables.h"
#include "core/values/friend_presence_state.h"

namespace ravok::people {

struct PickerFriend {
  QString userId;
  std::optional<QString> username;
  FriendPresenceState presence = FriendPresenceState::offline;
  bool alreadyMember = false;
  // The trimmed username when there is one, else the user id.
  QString label() const;
  bool operator==(const PickerFriend&) const = default;
};

struct PickedUser {
  QString userId;
  std::optional<QString> username;
  bool operator==(const PickedUser&) const = default;
};

// 3 to 20 of a-z, 0-9 and "_"; the account form checks new usernames against it too.
const QRegularExpression& pickerUsernamePattern();

QString normalizePickerQuery(const QString& query);
std::vector<PickerFriend> orderFriendsForPicker(const std::vector<storage::Friend>& friends,
                                                const std::function<FriendPresenceState(const QString&)>& stateOf,
                                                const QSet<QString>& alreadyMemberIds = {});
std::vector<PickerFriend> filterPickerFriends(const std::vector<PickerFriend>& friends, const QString& query);
std::optional<QString> addByUsernameCandidate(const std::vector<PickerFriend>& friends, const QString& query);
bool showPickerEmptyState(bool anyRowShown, const QString& query);

}  // namespace ravok::people
