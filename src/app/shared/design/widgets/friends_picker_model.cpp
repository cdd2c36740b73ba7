/*
 * Builds and narrows the friend picker's rows. The ordering function makes the rows once, and the
 * filter keeps their order. Filter, lookup offer and empty message all normalize the query the
 * same way, so they agree on when it counts as blank.
 */
#include "shared/design/widgets/friends_picker_model.h"

#include <algorithm>

#include "shared/text/text_helpers.h"

namespace ravok::people {
namespace {

int rankOf(FriendPresenceState state) {
  switch (state) {
    case FriendPresenceState::online:
      return 0;
    case FriendPresenceState::away:
      return 1;
    case FriendPresenceState::offline:
      break;
  }
  return 2;
}

}  // namespace

// A username of spaces only counts as none, so the row falls back to the user id.
QString PickerFriend::label() const {
  const QString name = username.value_or(QString()).trimmed();
  return name.isEmpty() ? userId : name;
}

const QRegularExpression& pickerUsernamePattern() {
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{3,20}$"));
  return pattern;
}

// Trimming comes first so that an "@" after leading spaces is still found at the front. Only one
// "@" goes: "@" alone becomes empty and so filters nothing.
QString normalizePickerQuery(const QString& query) {
  QString folded = text::foldForSearch(query.trimmed());
  if (folded.startsWith(QLatin1Char('@'))) folded.remove(0, 1);
  return folded;
}

std::vector<PickerFriend> orderFriendsForPicker(const std::vector<storage::Friend>& friends,
                                                const std::function<FriendPresenceState(const QString&)>& stateOf,
                                                const QSet<QString>& alreadyMemberIds) {
  // The sort moves keys and indices only: g++ at -O1 takes a moved std::optional<QString> inside the
  // sort's temporaries for one read unset.
  struct Key {
    int rank;
    QString folded;
    // Position in `picks`, which stays in input order while the keys are sorted.
    std::size_t index;
  };
  std::vector<PickerFriend> picks;
  std::vector<Key> keys;
  picks.reserve(friends.size());
  keys.reserve(friends.size());
  for (const storage::Friend& f : friends) {
    PickerFriend pick{f.userId, f.username, stateOf(f.userId), alreadyMemberIds.contains(f.userId)};
    // Runs before the push below: `picks.size()` is then the index this pick is about to take, and
    // its label must be read before the pick is moved from.
    keys.push_back({rankOf(pick.presence), text::foldForSearch(pick.label()), picks.size()});
    picks.push_back(std::move(pick));
  }
  // Stable, so friends with equal rank and equal folded label keep their input order.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.folded < b.folded;  // code units, as QString compares
  });
  std::vector<PickerFriend> out;
  out.reserve(keys.size());
  // Each index occurs in one key, so no pick is moved from twice.
  for (const Key& k : keys) out.push_back(std::move(picks[k.index]));
  return out;
}

std::vector<PickerFriend> filterPickerFriends(const std::vector<PickerFriend>& friends, const QString& query) {
  const QString q = normalizePickerQuery(query);
  if (q.isEmpty()) return friends;
  std::vector<PickerFriend> out;
  std::copy_if(friends.begin(), friends.end(), std::back_inserter(out),
               [&q](const PickerFriend& f) { return text::foldForSearch(f.label()).contains(q); });
  return out;
}

std::optional<QString> addByUsernameCandidate(const std::vector<PickerFriend>& friends, const QString& query) {
  const QString q = normalizePickerQuery(query);
  if (!pickerUsernamePattern().match(q).hasMatch()) return std::nullopt;
  const bool known = std::any_of(friends.begin(), friends.end(), [&q](const PickerFriend& f) {
    // Compares the username, not the label: a row that shows a user id does not count as a known
    // name. A missing username gives an empty string, which cannot equal a query of at least 3
    // characters.
    return f.username.value_or(QString()).trimmed().toLower() == q;
  });
  if (known) return std::nullopt;
  return q;
}

bool showPickerEmptyState(bool anyRowShown, const QString& query) {
  return !anyRowShown && !normalizePickerQuery(query).isEmpty();
}

}  // namespace ravok::people
