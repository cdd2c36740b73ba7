// The own account's settings and photo on the loopback service. "appear_offline" makes the user
// offline to friends (the relay stops telling them the user's presence and tells them "offline"
// at once); "avatar_visibility" "friends" hides the photo, display name, bio and join date from
// everyone who is not a friend, in profiles, friend lists, requests and events alike. A photo is
// judged by its bytes, not by its type header: JPEG, PNG or a still WebP, at most the limit's
// bytes, at most the limit's changes an hour (removals count too).

#include <QJsonArray>

#include "service_core.h"

namespace ravok::devservice {
namespace {

constexpr char kUserTables[] = R"sql(
CREATE TABLE IF NOT EXISTS user_settings (
  user_id TEXT PRIMARY KEY,
  appear_offline INTEGER NOT NULL DEFAULT 0,
  avatar_visibility TEXT NOT NULL DEFAULT 'friends');
)sql";

bool startsWith(const QByteArray& bytes, const char* magic, qsizetype length) {
  return bytes.size() >= length && std::memcmp(bytes.constData(), magic, size_t(length)) == 0;
}

}  // namespace

// A WebP whose extended header marks it animated is refused with the other formats.
bool isStillPicture(const QByteArray& bytes) {
  if (startsWith(bytes, "\xFF\xD8\xFF", 3)) return true;
  if (startsWith(bytes, "\x89PNG\r\n\x1A\n", 8)) return true;
  if (bytes.size() < 16 || !startsWith(bytes, "RIFF", 4) || bytes.mid(8, 4) != "WEBP") return false;
  const QByteArray chunk = bytes.mid(12, 4);
  if (chunk == "VP8 " || chunk == "VP8L") return true;
  if (chunk != "VP8X" || bytes.size() < 21) return false;
  constexpr char kAnimationFlag = 0x02;
  return (bytes.at(20) & kAnimationFlag) == 0;
}

void ServiceCore::createUserTables() { db_->exec(kUserTables); }

bool ServiceCore::appearsOffline(const QString& userId) {
  auto q = db_->prepare("SELECT appear_offline FROM user_settings WHERE user_id = ?");
  return q.bind(1, userId).next() && q.integer(0) != 0;
}

bool ServiceCore::areFriends(const QString& a, const QString& b) {
  auto q = db_->prepare("SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?");
  return q.bind(1, a).bind(2, b).next();
}

bool ServiceCore::isBotAccount(const QString& userId) {
  auto q = db_->prepare("SELECT 1 FROM bots WHERE user_id = ?");
  return q.bind(1, userId).next();
}

void ServiceCore::markAsBot(const QString& userId) {
  db_->prepare("INSERT OR IGNORE INTO bots (user_id, commands) VALUES (?, '[]')").bind(1, userId).run();
}

bool ServiceCore::seesProfileOf(const QString& viewer, const QString& userId) {
  if (viewer == userId || areFriends(viewer, userId)) return true;
  auto q = db_->prepare("SELECT avatar_visibility FROM user_settings WHERE user_id = ?");
  return q.bind(1, userId).next() && q.text(0) == QLatin1String("public");
}

QJsonObject ServiceCore::profileFor(const QString& userId, const QString& viewer) {
  QJsonObject profile = profileOf(userId);
  if (!seesProfileOf(viewer, userId)) {
    for (const char* hidden : {"display_name", "bio", "avatar", "member_since"}) profile.remove(QLatin1String(hidden));
  }
  return profile;
}

ApiReply ServiceCore::updateSettings(const Request& r) {
  const QJsonValue offline = r.body.value(QStringLiteral("appear_offline"));
  if (!offline.isUndefined() && !offline.isBool()) {
    throw body::invalid(QStringLiteral("appear_offline"), QStringLiteral("true or false"));
  }
  const std::optional<QString> visibility = body::optionalString(r.body, QStringLiteral("avatar_visibility"));
  if (visibility && *visibility != QLatin1String("public") && *visibility != QLatin1String("friends")) {
    throw body::invalid(QStringLiteral("avatar_visibility"), QStringLiteral("\"public\" or \"friends\""));
  }
  const QString me = r.caller->userId;
  const bool wasOffline = appearsOffline(me);
  db_->prepare("INSERT OR IGNORE INTO user_settings (user_id) VALUES (?)").bind(1, me).run();
  if (offline.isBool()) {
    db_->prepare("UPDATE user_settings SET appear_offline = ? WHERE user_id = ?")
        .bind(1, qint64(offline.toBool()))
        .bind(2, me)
        .run();
  }
  if (visibility) {
    db_->prepare("UPDATE user_settings SET avatar_visibility = ? WHERE user_id = ?")
        .bind(1, *visibility)
        .bind(2, me)
        .run();
  }
  if (appearsOffline(me) != wasOffline && onPresenceShown) onPresenceShown(me);
  auto q = db_->prepare("SELECT appear_offline, avatar_visibility FROM user_settings WHERE user_id = ?");
  q.bind(1, me).next();
  return ApiReply{200, QJsonObject{{"appear_offline", q.integer(0) != 0}, {"avatar_visibility", q.text(1)}}};
}

void ServiceCore::countAvatarChange(const QString& userId) {
  const QString key = userId + u'|' + QString::number(clock_.nowMs() / 3'600'000);
  if (avatarChanges_.value(key) >= options_.peopleLimits.avatarChangesPerHour) {
    throw ApiError{429, QStringLiteral("AVATAR_RATE_LIMITED"), QStringLiteral("too many photo changes"),
                   QJsonObject{{"retry_after_seconds", 3600}}};
  }
  ++avatarChanges_[key];
}

ApiReply ServiceCore::putAvatar(const Request& r) {
  const QString me = r.caller->userId;
  if (r.raw.size() > options_.peopleLimits.avatarMaxBytes) {
    throw ApiError{413, QStringLiteral("AVATAR_TOO_LARGE"), QStringLiteral("the photo is too large"),
                   QJsonObject{{"max", options_.peopleLimits.avatarMaxBytes}}};
  }
  if (!isStillPicture(r.raw)) {
    throw ApiError{415, QStringLiteral("AVATAR_BAD_FORMAT"), QStringLiteral("a JPEG, PNG or still WebP picture")};
  }
  countAvatarChange(me);
  const QString stamp = setPicture(QStringLiteral("user"), me, r.raw);
  tellEvent({me}, QStringLiteral("own_profile_changed"), QJsonObject{}, true);
  tellFriendsOfFace(me);
  return ApiReply{200, QJsonObject{{"avatar", stamp}}};
}

ApiReply ServiceCore::deleteAvatar(const Request& r) {
  const QString me = r.caller->userId;
  countAvatarChange(me);
  setPicture(QStringLiteral("user"), me, {});
  tellEvent({me}, QStringLiteral("own_profile_changed"), QJsonObject{}, true);
  tellFriendsOfFace(me);
  return ApiReply{200, QJsonObject{}};
}

}  // namespace ravok::devservice
