#pragma once
// The user resource: the own profile and settings, other users, profile pages with what the viewer
// shares with a user, and the deletion of the own account.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "core/values/avatar_visibility.h"

namespace ravok::network {

struct MakerApproval {
  qint64 limit = 0;
  bool revoked = false;
  // None unless the member is an object.
  static std::optional<MakerApproval> maybeFrom(const QJsonValue& value);
  bool operator==(const MakerApproval&) const = default;
};

struct UserProfile {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> bio;
  std::optional<QString> avatar;
  bool isBot = false;
  bool deleted = false;
  std::optional<MakerApproval> maker;

  static UserProfile fromJson(const QJsonObject& o);
  bool isDeletedUser() const { return deleted && !isBot; }
  // The username trimmed; none when blank or absent.
  std::optional<QString> listTitle() const;
};

struct MutualFriend {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
};

struct MutualServer {
  QString id;
  QString name;
  std::optional<QString> icon;
};

struct ProfileDoor {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> bio;
  std::optional<QString> avatar;
  std::optional<QDateTime> memberSince;
  QList<MutualFriend> mutualFriends;
  qint64 mutualFriendsTotal = 0;
  QList<MutualServer> mutualServers;
  qint64 mutualServersTotal = 0;
  bool isBot = false;
  bool deleted = false;
  // The bot's slash commands as sent (object entries only); the bots layer reads them.
  QList<QJsonObject> commands;
  qint64 commandCount = 0;

  static ProfileDoor fromJson(const QJsonObject& o);
  bool isDeletedUser() const { return deleted && !isBot; }
};

struct HandOverCandidate {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
};

struct OwnedServer {
  QString id;
  QString name;
  std::optional<QString> icon;
  bool takenDown = false;
  QList<HandOverCandidate> members;
};

struct BotGoingWithAccount {
  QString id;
  std::optional<QString> username;
  std::optional<QString> displayName;
};

struct AccountDeletionFacts {
  QList<OwnedServer> servers;
  QList<BotGoingWithAccount> bots;
  static AccountDeletionFacts fromJson(const QJsonObject& o);
  bool deletable() const { return servers.isEmpty(); }
};

// A field of an update: absent (not sent), or present with a text or none (sent as "").
template <typename T>
using Given = std::optional<std::optional<T>>;

class UserApi {
 public:
  explicit UserApi(ApiClient& api) : api_(api) {}

  QCoro::Task<UserProfile> getMe();
  QCoro::Task<UserProfile> getUserById(QString userId);
  // The name is trimmed and lower-cased before it is escaped into the path.
  QCoro::Task<UserProfile> findByUsername(QString username);
  QCoro::Task<ProfileDoor> getProfile(QString userId);
  QCoro::Task<UserProfile> updateProfile(Given<QString> displayName, Given<QString> bio);
  QCoro::Task<void> updateSettings(std::optional<bool> appearOffline, std::optional<AvatarVisibility> avatarVisibility);
  QCoro::Task<AccountDeletionFacts> deletionFacts();
  QCoro::Task<void> deleteAccount(QString password);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
