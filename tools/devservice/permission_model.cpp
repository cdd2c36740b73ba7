/*
 * Holds the tables of roles, exceptions and bots, turns permission masks into wire names and back,
 * and answers permission questions about one server. ServerModel::load reads the server into
 * memory with a fixed set of queries and makes sure an @everyone role exists, which everyone() and
 * every permission sum rely on. After that the const methods work on the loaded lists and never
 * touch the database. serverPermissions is the base, channelPermissions lays a channel's
 * exceptions over it, and sees, viewers, moderators and standing all ask channelPermissions, so a
 * change of rule there reaches all of them.
 */
#include "permission_model.h"

#include <QUuid>
#include <algorithm>

#include "service_core.h"

namespace ravok::devservice {
namespace {

// The index is the bit: entry i names 1u << i, so "view_channel" at index 7 stands for 128. The
// order must match the perm enum in the header, since wireOf and maskOf both work from the index
// alone.
constexpr std::array<const char*, 15> kWireNames = {
    "administrator", "manage_server",    "manage_channels", "manage_roles",  "kick_members",
    "ban_members",   "manage_messages",  "view_channel",    "send_messages", "attach_files",
    "add_reactions", "mention_everyone", "connect",         "mute_members",  "move_members",
};

// Each statement is IF NOT EXISTS, so the script can run again on a filled database; for the same
// reason, a column added here does not reach a table that already exists. The last three indexes
// are on channel_messages and server_members, which this script does not create, so those tables
// must be there first.
constexpr char kServerSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS roles (
  id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL,
  name TEXT NOT NULL,
  color INTEGER,
  position INTEGER NOT NULL,
  permissions INTEGER NOT NULL,
  display_separately INTEGER NOT NULL DEFAULT 0,
  mentionable INTEGER NOT NULL DEFAULT 0,
  is_everyone INTEGER NOT NULL DEFAULT 0,
  bot_id TEXT);
CREATE INDEX IF NOT EXISTS roles_of_server ON roles (server_id);
CREATE TABLE IF NOT EXISTS member_roles (
  server_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  role_id TEXT NOT NULL,
  PRIMARY KEY (server_id, user_id, role_id));
CREATE TABLE IF NOT EXISTS server_bans (
  server_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  banned_by TEXT NOT NULL,
  banned_at INTEGER NOT NULL,
  PRIMARY KEY (server_id, user_id));
-- target_kind: "role" or "member"; allow and deny are permission masks.
CREATE TABLE IF NOT EXISTS channel_overrides (
  channel_id TEXT NOT NULL,
  target_kind TEXT NOT NULL,
  target_id TEXT NOT NULL,
  allow INTEGER NOT NULL,
  deny INTEGER NOT NULL,
  PRIMARY KEY (channel_id, target_kind, target_id));
-- scope: "server" or "channel"; a channel without a row inherits its server's level.
CREATE TABLE IF NOT EXISTS notification_levels (
  user_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  target_id TEXT NOT NULL,
  level TEXT NOT NULL,
  PRIMARY KEY (user_id, scope, target_id));
CREATE TABLE IF NOT EXISTS voice_mutes (
  server_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  PRIMARY KEY (server_id, user_id));
-- Test bots: accounts that answer slash commands, with the commands they offer (a JSON list).
CREATE TABLE IF NOT EXISTS bots (
  user_id TEXT PRIMARY KEY,
  commands TEXT NOT NULL,
  online INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS server_bots (
  server_id TEXT NOT NULL,
  bot_id TEXT NOT NULL,
  added_by TEXT NOT NULL,
  read_all INTEGER NOT NULL DEFAULT 0,
  read_all_by TEXT,
  read_all_since INTEGER,
  PRIMARY KEY (server_id, bot_id));
CREATE TABLE IF NOT EXISTS channel_message_edits (
  message_id INTEGER PRIMARY KEY,
  edited_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS channel_reactions (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  message_id INTEGER NOT NULL,
  user_id TEXT NOT NULL,
  emoji TEXT NOT NULL,
  UNIQUE (message_id, user_id, emoji));
-- The command use a bot's channel message answers.
CREATE TABLE IF NOT EXISTS channel_message_commands (
  message_id INTEGER PRIMARY KEY,
  command_id TEXT NOT NULL,
  used_by TEXT NOT NULL,
  used_command TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS channel_messages_of_channel ON channel_messages (channel_id, id);
CREATE INDEX IF NOT EXISTS server_members_roster ON server_members (server_id, joined_at, user_id);
CREATE INDEX IF NOT EXISTS server_members_of_user ON server_members (user_id);
)sql";

// Denies first, then allows.
PermissionMask applied(PermissionMask mask, PermissionMask allow, PermissionMask deny) {
  // A bit both denied and allowed ends up set, because the allow is added last. With mask 384
  // (view and send), deny 256 and allow 512, the result is 128 | 512 = 640.
  return (mask & ~deny) | allow;
}

}  // namespace

// Bits above the fifteenth have no name and are left out; 0 gives an empty list, and 384 gives
// view_channel and send_messages.
QJsonArray wireOf(PermissionMask mask) {
  QJsonArray out;
  for (std::size_t i = 0; i < kWireNames.size(); ++i) {
    if (mask & (1u << i)) out.append(QString::fromLatin1(kWireNames[i]));
  }
  return out;
}

// The inverse of wireOf. An empty list is valid and gives 0, and a name listed twice sets the same
// bit again without harm.
PermissionMask maskOf(const QJsonValue& list, const QString& field) {
  if (!list.isArray()) throw body::invalid(field, QStringLiteral("a list of permissions"));
  PermissionMask mask = 0;
  for (const QJsonValue& name : list.toArray()) {
    const auto found = std::find_if(kWireNames.begin(), kWireNames.end(),
                                    [&](const char* wire) { return name.toString() == QLatin1String(wire); });
    // A value that is not a string is refused by its type; toVariant() in the message still shows
    // it, so the number 7 reads "7 is no permission".
    if (!name.isString() || found == kWireNames.end()) {
      throw body::invalid(field, QStringLiteral("%1 is no permission").arg(name.toVariant().toString()));
    }
    mask |= 1u << (found - kWireNames.begin());
  }
  return mask;
}

void createServerTables(SqliteDb& db) { db.exec(kServerSchema); }

// The "color" key is present even without a colour, as null, while "bot_id" appears only on a
// bot's own role.
QJsonObject RoleRow::json() const {
  QJsonObject o{{"id", id},
                {"name", name},
                {"color", color ? QJsonValue(*color) : QJsonValue(QJsonValue::Null)},
                {"position", position},
                {"permissions", wireOf(permissions)},
                {"display_separately", displaySeparately},
                {"mentionable", mentionable},
                {"is_everyone", isEveryone}};
  if (!botId.isEmpty()) o.insert("bot_id", botId);
  return o;
}

QJsonObject OverrideRow::json() const {
  return QJsonObject{
      {"target_kind", targetKind}, {"target_id", targetId}, {"allow", wireOf(allow)}, {"deny", wireOf(deny)}};
}

// An unknown id returns before anything is written. For a known one the only write is the missing
// @everyone role; the rest is reading, in an order where channels come before the readers and
// exceptions attached to them.
std::optional<ServerModel> ServerModel::load(SqliteDb& db, const QString& serverId) {
  // The LEFT JOIN keeps a server that has no takedown row; the joined id is then NULL and the
  // third column reads 0.
  auto server = db.prepare(
      "SELECT s.name, s.owner_id, t.server_id IS NOT NULL, s.created_at FROM servers s "
      "LEFT JOIN server_takedowns t ON t.server_id = s.id WHERE s.id = ?");
  if (!server.bind(1, serverId).next()) return std::nullopt;
  ServerModel m;
  m.id_ = serverId;
  m.name_ = server.text(0);
  m.ownerId_ = server.text(1);
  m.takenDown_ = server.integer(2) != 0;
  m.createdAt_ = server.integer(3);

  // This has to come before the roles are read, or an older server would load without the row that
  // everyone() returns.
  auto everyone = db.prepare("SELECT 1 FROM roles WHERE server_id = ? AND is_everyone = 1");
  if (!everyone.bind(1, serverId).next()) {
    db.prepare(
          "INSERT INTO roles (id, server_id, name, position, permissions, is_everyone) VALUES (?, ?, 'everyone', 0, "
          "?, 1)")
        .bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces))
        .bind(2, serverId)
        .bind(3, qint64(perm::everyoneDefault))
        .run();
  }
  // Sorting by is_everyone first puts @everyone at the end even when another role also stands at
  // position 0; the id settles equal positions so the order is stable.
  auto roles = db.prepare(
      "SELECT id, name, color, position, permissions, display_separately, mentionable, is_everyone, bot_id FROM roles "
      "WHERE server_id = ? ORDER BY is_everyone, position DESC, id");
  roles.bind(1, serverId);
  while (roles.next()) {
    RoleRow r;
    r.id = roles.text(0);
    r.name = roles.text(1);
    // NULL means no colour, which has to stay distinct from a stored colour of 0.
    if (!roles.isNull(2)) r.color = roles.integer(2);
    r.position = roles.integer(3);
    // Stored bits outside the fifteen are dropped here, so they cannot show up in a sum or in a
    // standing text.
    r.permissions = static_cast<PermissionMask>(roles.integer(4)) & perm::all;
    r.displaySeparately = roles.integer(5) != 0;
    r.mentionable = roles.integer(6) != 0;
    r.isEveryone = roles.integer(7) != 0;
    r.botId = roles.text(8);
    m.roles_.append(r);
  }

  // The list keeps the roster order for viewers(), and the set holds the same ids for quick
  // isMember() lookups.
  auto members = db.prepare("SELECT user_id FROM server_members WHERE server_id = ? ORDER BY joined_at, user_id");
  members.bind(1, serverId);
  while (members.next()) {
    m.members_.append(members.text(0));
    m.memberSet_.insert(members.text(0));
  }
  auto held = db.prepare("SELECT user_id, role_id FROM member_roles WHERE server_id = ?");
  held.bind(1, serverId);
  while (held.next()) m.held_[held.text(0)].append(held.text(1));

  auto channels = db.prepare(
      "SELECT id, kind, name, position, reader_revision FROM channels WHERE server_id = ? ORDER BY position, id");
  channels.bind(1, serverId);
  while (channels.next()) {
    m.channels_.append(ChannelRow{
        channels.text(0), channels.text(1), channels.text(2), channels.integer(3), channels.integer(4), {}, {}});
  }
  auto readers = db.prepare(
      "SELECT r.channel_id, r.user_id FROM channel_readers r JOIN channels c ON c.id = r.channel_id "
      "WHERE c.server_id = ? ORDER BY r.seq");
  readers.bind(1, serverId);
  auto overrides = db.prepare(
      "SELECT o.channel_id, o.target_kind, o.target_id, o.allow, o.deny FROM channel_overrides o "
      "JOIN channels c ON c.id = o.channel_id WHERE c.server_id = ? ORDER BY o.target_kind, o.target_id");
  overrides.bind(1, serverId);
  // Maps a channel id to its index in m.channels_, which must not be reordered from here on.
  // value() gives 0, the first channel, for an id it lacks, so both queries above must stay
  // limited to the channels of this server.
  QHash<QString, qsizetype> place;
  for (qsizetype i = 0; i < m.channels_.size(); ++i) place.insert(m.channels_[i].id, i);
  while (readers.next()) m.channels_[place.value(readers.text(0))].readers.append(readers.text(1));
  while (overrides.next()) {
    m.channels_[place.value(overrides.text(0))].overrides.append(
        OverrideRow{overrides.text(1), overrides.text(2), static_cast<PermissionMask>(overrides.integer(3)),
                    static_cast<PermissionMask>(overrides.integer(4))});
  }
  return m;
}

// The pointer leads into this model's own list, so it must not outlive the model. An unknown id
// gives nullptr.
const RoleRow* ServerModel::role(const QString& roleId) const {
  for (const RoleRow& r : roles_) {
    if (r.id == roleId) return &r;
  }
  return nullptr;
}

// Needs a model filled by load(), which guarantees at least one role and sorts @everyone last.
const RoleRow& ServerModel::everyone() const { return roles_.last(); }

const ChannelRow* ServerModel::channel(const QString& channelId) const {
  for (const ChannelRow& c : channels_) {
    if (c.id == channelId) return &c;
  }
  return nullptr;
}

// Held ids without a role row are skipped. Roles at positions 2 and 5 give 5. The owner gets no
// special value here, so mayTouchRole and outranks test for the owner before comparing ranks.
qint64 ServerModel::rankOf(const QString& userId) const {
  qint64 rank = 0;
  for (const QString& roleId : held_.value(userId)) {
    if (const RoleRow* r = role(roleId)) rank = std::max(rank, r->position);
  }
  return rank;
}

// With rank 5 a member may touch a role at 4 but not one at 5, so nobody except the owner can
// change their own highest role.
bool ServerModel::mayTouchRole(const QString& callerId, const RoleRow& target) const {
  return isOwner(callerId) || target.position < rankOf(callerId);
}

// The caller is tested for ownership before the target, so the order of the two checks matters
// when both are the owner. Two members of equal rank do not outrank each other.
bool ServerModel::outranks(const QString& callerId, const QString& targetId) const {
  if (isOwner(callerId)) return true;
  if (isOwner(targetId)) return false;
  return rankOf(callerId) > rankOf(targetId);
}

// Membership is tested before ownership, so anyone off the roster gets 0. Roles only add bits;
// there is no deny at this level. Administrator widens the result to the full mask.
PermissionMask ServerModel::serverPermissions(const QString& userId) const {
  if (!isMember(userId)) return 0;
  if (isOwner(userId)) return perm::all;
  PermissionMask mask = everyone().permissions;
  for (const QString& roleId : held_.value(userId)) {
    if (const RoleRow* r = role(roleId)) mask |= r->permissions;
  }
  return (mask & perm::administrator) ? perm::all : mask;
}

// Example: the base is 384 (view and send). @everyone's exception denies 128, leaving 256; one
// held role allows 128 and another denies 256, leaving 128; the member's own exception allows 256,
// giving 384 again.
PermissionMask ServerModel::channelPermissions(const ChannelRow& channel, const QString& userId) const {
  const PermissionMask base = serverPermissions(userId);
  // A non-member stops here, so an exception that names them cannot let them in.
  if (base == 0) return 0;
  if (isOwner(userId) || (base & perm::administrator)) return perm::all;
  // A secret channel has no exceptions: its readers decide who reads it.
  if (channel.kind == QLatin1String("secret")) return base;
  PermissionMask mask = base;
  const QStringList held = held_.value(userId);
  // The exceptions of all held roles are collected first and applied in one step. If one role
  // denies sending and another allows it, the allow wins whatever order the rows come in.
  PermissionMask roleAllow = 0;
  PermissionMask roleDeny = 0;
  // An exception touches the channel permissions only, whatever a stored one says.
  constexpr PermissionMask scoped = perm::channelScoped;
  for (const OverrideRow& o : channel.overrides) {
    if (o.targetKind == QLatin1String("role") && o.targetId == everyone().id) {
      mask = applied(mask, o.allow & scoped, o.deny & scoped);
    }
    if (o.targetKind == QLatin1String("role") && held.contains(o.targetId)) {
      roleAllow |= o.allow & scoped;
      roleDeny |= o.deny & scoped;
    }
  }
  mask = applied(mask, roleAllow, roleDeny);
  // The member's own exception needs a second pass because load() sorts by target_kind, which puts
  // "member" before "role"; in a single pass the role exceptions would override it.
  for (const OverrideRow& o : channel.overrides) {
    if (o.targetKind == QLatin1String("member") && o.targetId == userId) {
      mask = applied(mask, o.allow & scoped, o.deny & scoped);
    }
  }
  // Whoever cannot see a channel can do nothing in it.
  return (mask & perm::viewChannel) ? mask : 0;
}

// For a secret channel this follows the server permissions alone, so it can be true for a member
// who is not among its readers.
bool ServerModel::sees(const ChannelRow& channel, const QString& userId) const {
  return (channelPermissions(channel, userId) & perm::viewChannel) != 0;
}

QStringList ServerModel::viewers(const ChannelRow& channel) const {
  QStringList out;
  for (const QString& member : members_) {
    if (sees(channel, member)) out << member;
  }
  return out;
}

// Starts from the readers rather than the roster; a reader who is no longer a member has a mask of
// 0 and drops out.
QStringList ServerModel::moderators(const ChannelRow& channel) const {
  QStringList out;
  for (const QString& reader : channel.readers) {
    if (channelPermissions(channel, reader) & perm::manageMessages) out << reader;
  }
  return out;
}

// Meant for comparing two snapshots, not for parsing. A member with 384 who sees text channel c1
// and reads secret channel c2 gets "384|c1:384|c2:384:r"; a channel they cannot see adds nothing,
// so hiding it changes the text.
QString ServerModel::standing(const QString& userId) const {
  if (!isMember(userId)) return QStringLiteral("gone");
  if (takenDown_) return QStringLiteral("down");
  QString out = QString::number(serverPermissions(userId));
  for (const ChannelRow& c : channels_) {
    const PermissionMask mask = channelPermissions(c, userId);
    if (!(mask & perm::viewChannel)) continue;
    out += QLatin1Char('|') + c.id + QLatin1Char(':') + QString::number(mask);
    if (c.kind == QLatin1String("secret") && c.readers.contains(userId)) out += QStringLiteral(":r");
  }
  return out;
}

}  // namespace ravok::devservice
