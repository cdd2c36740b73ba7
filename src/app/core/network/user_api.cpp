/*
 * Carries out the user requests of the HTTP API and reads their replies into profiles, profile
 * pages and the facts shown before an account is deleted. Each method builds a path and perhaps a
 * payload, awaits the shared client's call and hands the reply's object to a fromJson reader. The
 * readers fail on a broken required key, also inside list items, while missing optional keys get
 * defaults. The two void methods drop the reply.
 */
#include "core/network/user_api.h"

#include "core/network/resource_support.h"

namespace ravok::network {

using namespace json;

namespace {

// A tab {"items": [...], "total": n}: object items only, the total as sent.
template <typename T>
std::pair<QList<T>, qint64> tab(const QJsonValue& value, T (*read)(const QJsonObject&)) {
  // A missing tab is an empty one, so a profile without it can still be read.
  if (!value.isObject()) return {{}, 0};
  const QJsonObject o = value.toObject();
  QList<T> items;
  for (const QJsonObject& e :
       objects(o, QStringLiteral("items"), ListRule{.skipNonObjects = true, .nonListIsEmpty = true})) {
    items.append(read(e));
  }
  // The total is independent of the items: 3 items with a total of 12 give 3 and 12, and skipped
  // items do not lower it.
  return {items, optNumber(o, QStringLiteral("total"), 0)};
}

MutualFriend mutualFriend(const QJsonObject& o) {
  return MutualFriend{text(o, QStringLiteral("user_id")), optText(o, QStringLiteral("username")),
                      optText(o, QStringLiteral("display_name")), optText(o, QStringLiteral("avatar"))};
}

MutualServer mutualServer(const QJsonObject& o) {
  return MutualServer{text(o, QStringLiteral("id")), optText(o, QStringLiteral("name"), QString()),
                      optText(o, QStringLiteral("icon"))};
}

// Shared by the lists below: elements that are not objects are skipped and a value that is no list
// reads as empty. An object with a broken required key is not skipped; it fails the whole record.
constexpr ListRule kObjectsOnly{.skipNonObjects = true, .nonListIsEmpty = true};

}  // namespace

std::optional<MakerApproval> MakerApproval::maybeFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  // An object without "limit" still gives an approval, with a limit of 0.
  return MakerApproval{optNumber(o, QStringLiteral("limit"), 0), flag(o, QStringLiteral("revoked"))};
}

UserProfile UserProfile::fromJson(const QJsonObject& o) {
  UserProfile u;
  u.userId = text(o, QStringLiteral("user_id"));
  u.username = optText(o, QStringLiteral("username"));
  u.displayName = optText(o, QStringLiteral("display_name"));
  u.bio = optText(o, QStringLiteral("bio"));
  u.avatar = optText(o, QStringLiteral("avatar"));
  u.isBot = flag(o, QStringLiteral("is_bot"));
  u.deleted = flag(o, QStringLiteral("deleted"));
  u.maker = MakerApproval::maybeFrom(o.value(QStringLiteral("maker")));
  return u;
}

std::optional<QString> UserProfile::listTitle() const {
  if (!username) return std::nullopt;
  // Blanks around the name are cut, so " ada " gives "ada", and a name of blanks alone gives none.
  // The display name is not used as a substitute.
  const QString t = username->trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

ProfileDoor ProfileDoor::fromJson(const QJsonObject& o) {
  ProfileDoor p;
  p.userId = text(o, QStringLiteral("user_id"));
  p.username = optText(o, QStringLiteral("username"));
  p.displayName = optText(o, QStringLiteral("display_name"));
  p.bio = optText(o, QStringLiteral("bio"));
  p.avatar = optText(o, QStringLiteral("avatar"));
  p.memberSince = isoLenient(o, QStringLiteral("member_since"));
  // Assigns the items and their total together; the reader function passed in fixes the item type
  // of the tab.
  std::tie(p.mutualFriends, p.mutualFriendsTotal) = tab(o.value(QStringLiteral("mutual_friends")), &mutualFriend);
  std::tie(p.mutualServers, p.mutualServersTotal) = tab(o.value(QStringLiteral("mutual_servers")), &mutualServer);
  p.isBot = flag(o, QStringLiteral("is_bot"));
  p.deleted = flag(o, QStringLiteral("deleted"));
  // The commands stay raw JSON objects; their keys are not checked here.
  p.commands = objects(o, QStringLiteral("commands"), kObjectsOnly);
  p.commandCount = optNumber(o, QStringLiteral("command_count"), 0);
  return p;
}

AccountDeletionFacts AccountDeletionFacts::fromJson(const QJsonObject& o) {
  AccountDeletionFacts facts;
  for (const QJsonObject& s : objects(o, QStringLiteral("servers"), kObjectsOnly)) {
    // Starts with no members; the loop below fills them from this server's own object.
    OwnedServer server{text(s, QStringLiteral("id")),
                       optText(s, QStringLiteral("name"), QString()),
                       optText(s, QStringLiteral("icon")),
                       flag(s, QStringLiteral("taken_down")),
                       {}};
    for (const QJsonObject& m : objects(s, QStringLiteral("members"), kObjectsOnly)) {
      server.members.append(
          HandOverCandidate{text(m, QStringLiteral("user_id")), optText(m, QStringLiteral("username")),
                            optText(m, QStringLiteral("display_name")), optText(m, QStringLiteral("avatar"))});
    }
    // Appended only once its members are complete, because the list stores a copy and later
    // additions to the local value would not reach it.
    facts.servers.append(server);
  }
  for (const QJsonObject& b : objects(o, QStringLiteral("bots"), kObjectsOnly)) {
    facts.bots.append(BotGoingWithAccount{text(b, QStringLiteral("id")), optText(b, QStringLiteral("username")),
                                          optText(b, QStringLiteral("display_name"))});
  }
  return facts;
}

QCoro::Task<UserProfile> UserApi::getMe() {
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/users/me"));
  co_return UserProfile::fromJson(replyObject(reply));
}

// The id is taken by value, as in the other methods here: a coroutine keeps its own copy while it
// waits, whereas a reference could outlive the caller's text.
QCoro::Task<UserProfile> UserApi::getUserById(QString userId) {
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/users/") + seg(userId));
  co_return UserProfile::fromJson(replyObject(reply));
}

QCoro::Task<UserProfile> UserApi::findByUsername(QString username) {
  // The name is normalised before the lookup, so " Ada " asks for "ada". QString::toLower ignores
  // the system's language, so "I" becomes "i" on a Turkish system too.
  const QString path = QStringLiteral("/v1/users/by-username/") + seg(username.trimmed().toLower());
  const ApiReply reply = co_await api_.call("GET", path);
  co_return UserProfile::fromJson(replyObject(reply));
}

QCoro::Task<ProfileDoor> UserApi::getProfile(QString userId) {
  const ApiReply reply =
      co_await api_.call("GET", QStringLiteral("/v1/users/") + seg(userId) + QStringLiteral("/profile"));
  co_return ProfileDoor::fromJson(replyObject(reply));
}

QCoro::Task<UserProfile> UserApi::updateProfile(Given<QString> displayName, Given<QString> bio) {
  QJsonObject payload;
  // Three cases: a name not given leaves the key out, one given as none sends an empty text, and
  // one given with a value sends that value. The bio works the same way.
  if (displayName) payload.insert(QStringLiteral("display_name"), displayName->value_or(QString()));
  if (bio) payload.insert(QStringLiteral("bio"), bio->value_or(QString()));
  const ApiReply reply = co_await api_.call("PATCH", QStringLiteral("/v1/users/me"), payload);
  co_return UserProfile::fromJson(replyObject(reply));
}

QCoro::Task<void> UserApi::updateSettings(std::optional<bool> appearOffline,
                                          std::optional<AvatarVisibility> avatarVisibility) {
  QJsonObject payload;
  // Only settings with a value enter the payload, so false is sent while none is left out.
  if (appearOffline) payload.insert(QStringLiteral("appear_offline"), *appearOffline);
  if (avatarVisibility) {
    payload.insert(QStringLiteral("avatar_visibility"), wireName(*avatarVisibility));
  }
  co_await api_.call("PATCH", QStringLiteral("/v1/users/me/settings"), payload);
}

QCoro::Task<AccountDeletionFacts> UserApi::deletionFacts() {
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/users/me/deletion"));
  // An empty object here gives facts with no servers and no bots instead of a failure.
  co_return AccountDeletionFacts::fromJson(replyObjectOrEmpty(reply));
}

QCoro::Task<void> UserApi::deleteAccount(QString password) {
  // The password travels in the body of the DELETE request, not in its path.
  const QJsonObject payload{{QStringLiteral("password"), password}};
  co_await api_.call("DELETE", QStringLiteral("/v1/users/me"), payload);
}

}  // namespace ravok::network
