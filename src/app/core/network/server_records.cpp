/*
 * Turns the JSON objects of service replies into plain value structs and back-checks nothing
 * against other records: each reader depends on its argument alone and keeps no state. The
 * fromJson readers take a whole record and fail on a broken required key, while the maybeFrom
 * readers take an optional piece and give none when its shape does not fit. Larger records call
 * the smaller readers for their nested parts, so a nested piece that gives none leaves its record
 * usable. The rest are small operations on the results: filtering servers, comparing and hashing
 * reader lists, and editing an override.
 */
#include "core/network/server_records.h"

#include <QHash>

namespace ravok::network {

using namespace json;

ServerRole parseServerRole(const QString& text) {
  return text == QLatin1String("owner") ? ServerRole::owner : ServerRole::member;
}

std::optional<TakenDown> TakenDown::maybeFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const std::optional<QString> since = optText(o, QStringLiteral("since"));
  if (!since) return std::nullopt;
  const std::optional<QDateTime> at = parseIso(*since);
  // A date that does not parse drops the whole marker, and openable() then keeps the server in its
  // list.
  if (!at) return std::nullopt;
  return TakenDown{*at, optText(o, QStringLiteral("reason"), QString())};
}

ServerSummary ServerSummary::fromJson(const QJsonObject& o) {
  ServerSummary s;
  s.id = text(o, QStringLiteral("id"));
  // A missing role is replaced by "member" before parsing, so both a missing and an unknown role
  // end as member.
  s.role = parseServerRole(optText(o, QStringLiteral("role"), QStringLiteral("member")));
  s.createdAt = isoStrict(o, QStringLiteral("created_at"));
  s.name = optText(o, QStringLiteral("name"), QString());
  s.icon = optText(o, QStringLiteral("icon"));
  // Stays none when the reply carries no array, which keeps "not told" apart from an empty set;
  // permits() answers false for both.
  s.permissions = Permissions::maybeFrom(o.value(QStringLiteral("permissions")));
  s.takenDown = TakenDown::maybeFrom(o.value(QStringLiteral("taken_down")));
  return s;
}

QList<ServerSummary> openable(const QList<ServerSummary>& servers) {
  QList<ServerSummary> out;
  for (const auto& s : servers) {
    if (!s.takenDown) out.append(s);
  }
  return out;
}

std::optional<ReaderList> ReaderList::maybeFrom(const QJsonValue& channel) {
  if (!channel.isObject()) return std::nullopt;
  const QJsonObject o = channel.toObject();
  // The array decides whether there is a list at all: an empty "readers" array still gives a
  // ReaderList, a missing one gives none.
  const std::optional<QStringList> readers = textList(o.value(QStringLiteral("readers")));
  if (!readers) return std::nullopt;
  ReaderList list;
  list.readers = *readers;
  list.revision = optNumber(o, QStringLiteral("reader_revision"), 0);
  list.isReader = flag(o, QStringLiteral("is_reader"));
  // A missing list counts as empty here, because the readers alone are enough to make the record
  // useful.
  list.manageMessages = textList(o.value(QStringLiteral("manage_messages"))).value_or(QStringList());
  return list;
}

namespace {
// Compares without regard to order: ["a","b"] equals ["b","a"]. It relies on lists without
// repeated ids, for then equal sizes and containment in one direction are enough. Every lookup
// scans the other list, so the cost grows with the product of the sizes.
bool sameMembers(const QStringList& a, const QStringList& b) {
  if (a.size() != b.size()) return false;
  for (const QString& x : a) {
    if (!b.contains(x)) return false;
  }
  return true;
}
}  // namespace

bool ReaderList::operator==(const ReaderList& other) const {
  return revision == other.revision && isReader == other.isReader && sameMembers(readers, other.readers) &&
         sameMembers(manageMessages, other.manageMessages);
}

// Must agree with operator==, which ignores the order of the ids: hashing them in sequence would
// give two equal lists different hashes. Only the number of readers goes in, so lists of two
// different pairs with the same revision and flag share a hash, and operator== tells them apart.
size_t qHash(const ReaderList& list, size_t seed) {
  return qHashMulti(seed, list.revision, list.isReader, list.readers.size());
}

std::optional<ChannelSummary> ChannelSummary::fromJson(const QJsonObject& o) {
  // Read before everything else, so a channel of an unknown kind is dropped before a required key
  // of it can fail.
  const std::optional<ChannelKind> kind = parseChannelKind(optText(o, QStringLiteral("kind"), QString()));
  if (!kind) return std::nullopt;
  ChannelSummary c;
  c.kind = *kind;
  c.id = text(o, QStringLiteral("id"));
  // Read only for the check: the id is not kept, but a channel without a proper "server_id" fails.
  text(o, QStringLiteral("server_id"));
  c.position = number(o, QStringLiteral("position"));
  c.name = optText(o, QStringLiteral("name"), QString());
  c.permissions = Permissions::maybeFrom(o.value(QStringLiteral("permissions")));
  // The reader keys lie on the channel object itself, not in a nested one, so the whole object is
  // passed on.
  c.readers = ReaderList::maybeFrom(o);
  return c;
}

Role Role::fromJson(const QJsonObject& o) {
  Role r;
  r.id = text(o, QStringLiteral("id"));
  r.name = optText(o, QStringLiteral("name"), QString());
  r.color = optNumber(o, QStringLiteral("color"));
  r.position = optNumber(o, QStringLiteral("position"), 0);
  // Unlike the summaries of servers and channels, a role does not keep "not told" apart: without
  // an array it has the empty set.
  r.permissions = Permissions::maybeFrom(o.value(QStringLiteral("permissions"))).value_or(Permissions());
  r.displaySeparately = optBool(o, QStringLiteral("display_separately"));
  r.mentionable = optBool(o, QStringLiteral("mentionable"));
  r.isEveryone = optBool(o, QStringLiteral("is_everyone"));
  r.botId = optText(o, QStringLiteral("bot_id"));
  return r;
}

namespace {

// A text member read as optText reads it, from its value.
std::optional<QString> optTextOf(const QJsonValue& v, const QString& key) {
  // An absent key and an explicit null both mean none; any other value that is not a text fails
  // under the key's name.
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) failMember(key, "a text");
  return v.toString();
}

}  // namespace

ServerMember ServerMember::fromJson(const QJsonObject& o) {
  ServerMember m;
  // The keys every member may carry, each looked up once and counted when there: a person's record
  // usually holds nothing else, and a roster of thousands then skips the bots' dozen lookups.
  qsizetype present = 0;
  // Each key may go through this only once: a second lookup of the same key would count it twice,
  // and the comparison with o.size() below could then match while other keys are still unread. A
  // key holding null is counted, as it is there.
  const auto member = [&](const QString& key) {
    QJsonValue v = o.value(key);
    if (!v.isUndefined()) ++present;
    return v;
  };
  const QString userIdKey = QStringLiteral("user_id");
  const QJsonValue userId = member(userIdKey);
  if (!userId.isString()) failMember(userIdKey, "a text");
  m.userId = userId.toString();
  const QString roleKey = QStringLiteral("role");
  m.role = parseServerRole(optTextOf(member(roleKey), roleKey).value_or(QStringLiteral("member")));
  const QString usernameKey = QStringLiteral("username");
  m.username = optTextOf(member(usernameKey), usernameKey);
  const QString displayNameKey = QStringLiteral("display_name");
  m.displayName = optTextOf(member(displayNameKey), displayNameKey);
  const QString joinedKey = QStringLiteral("joined_at");
  // A value that is not a text fails the record, but a text that is no date only leaves joinedAt
  // unset.
  if (auto joined = optTextOf(member(joinedKey), joinedKey)) m.joinedAt = parseIso(*joined);
  const QString avatarKey = QStringLiteral("avatar");
  m.avatar = optTextOf(member(avatarKey), avatarKey);
  m.roleIds = textList(member(QStringLiteral("role_ids")));
  const QJsonValue isBot = member(QStringLiteral("is_bot"));
  // Anything but a true boolean reads as false here, without failing the member.
  m.isBot = isBot.isBool() && isBot.toBool();
  const QJsonValue deleted = member(QStringLiteral("deleted"));
  m.deleted = deleted.isBool() && deleted.toBool();
  // Equal counts mean that the object holds no key beyond those looked up, so the fields below
  // keep their defaults. With "user_id", "role" and "username" the count is 3 of 3 and reading
  // ends; adding "read_all" makes it 3 of 4 and reading goes on. An unknown key also leads on,
  // which costs time but changes nothing.
  if (present == o.size()) return m;
  m.readAll = flag(o, QStringLiteral("read_all"));
  m.switchedOff = flag(o, QStringLiteral("switched_off"));
  if (auto since = looseText(o, QStringLiteral("read_all_since"))) m.readAllSince = parseIso(*since);
  m.asksReadAll = flag(o, QStringLiteral("asks_read_all"));
  m.addedBy = optText(o, QStringLiteral("added_by"));
  m.addedByUsername = optText(o, QStringLiteral("added_by_username"));
  m.addedByDeleted = flag(o, QStringLiteral("added_by_deleted"));
  m.readAllBy = optText(o, QStringLiteral("read_all_by"));
  m.readAllByUsername = optText(o, QStringLiteral("read_all_by_username"));
  m.readAllByDeleted = flag(o, QStringLiteral("read_all_by_deleted"));
  m.botRoleId = optText(o, QStringLiteral("bot_role_id"));
  m.commandCount = optNumber(o, QStringLiteral("command_count"), 0);
  return m;
}

ServerBan ServerBan::fromJson(const QJsonObject& o) {
  ServerBan b;
  b.userId = text(o, QStringLiteral("user_id"));
  // This and the next value are read only for their checks and then dropped: "banned_by" must be
  // there, while "banned_at" may be absent but not of another type.
  text(o, QStringLiteral("banned_by"));
  optText(o, QStringLiteral("banned_at"));
  b.username = optText(o, QStringLiteral("username"));
  b.displayName = optText(o, QStringLiteral("display_name"));
  b.bannedByUsername = optText(o, QStringLiteral("banned_by_username"));
  b.bannedByDeleted = flag(o, QStringLiteral("banned_by_deleted"));
  b.isBot = flag(o, QStringLiteral("is_bot"));
  return b;
}

// These are the two names that ChannelOverride::maybeFrom accepts as "target_kind"; change them
// together.
QString wireName(OverrideTarget target) {
  return target == OverrideTarget::role ? QStringLiteral("role") : QStringLiteral("member");
}

std::optional<ChannelOverride> ChannelOverride::maybeFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const std::optional<QString> kind = looseText(o, QStringLiteral("target_kind"));
  ChannelOverride out;
  // An optional without a value equals no text, so a missing kind falls through to the last branch
  // and gives none.
  if (kind == QStringLiteral("role")) {
    out.targetKind = OverrideTarget::role;
  } else if (kind == QStringLiteral("member")) {
    out.targetKind = OverrideTarget::member;
  } else {
    return std::nullopt;
  }
  const QJsonValue id = o.value(QStringLiteral("target_id"));
  if (!id.isString() || id.toString().isEmpty()) return std::nullopt;
  out.targetId = id.toString();
  // A missing set reads as empty; a permission in neither set is the inherit case of
  // withSetting().
  out.allow = Permissions::maybeFrom(o.value(QStringLiteral("allow"))).value_or(Permissions());
  out.deny = Permissions::maybeFrom(o.value(QStringLiteral("deny"))).value_or(Permissions());
  return out;
}

ChannelOverride ChannelOverride::withSetting(Permission permission, OverrideSetting setting) const {
  ChannelOverride out = *this;
  // The permission leaves both sets before it enters one, so it never ends up in both. With
  // sendMessages denied, the setting allow moves it from deny to allow, and inherit adds it
  // nowhere. The work is done on a copy, so this override stays as it was.
  out.allow = out.allow.without(permission);
  out.deny = out.deny.without(permission);
  if (setting == OverrideSetting::allow) out.allow = out.allow.with(permission);
  if (setting == OverrideSetting::deny) out.deny = out.deny.with(permission);
  return out;
}

}  // namespace ravok::network
