// Servers of the loopback service: made by their owner, joined by invite (a banned user cannot),
// deleted by their owner; their channels, made, renamed, reordered and deleted by whoever holds
// manage_channels, and the readers of secret channels. Every list and record carries the caller's
// effective permissions, and a channel the caller does not see is left out. Changes of a secret
// channel's readers go to the old and new readers ("secret_readers" with the revision and who made
// them); a removed reader and, when the channel is deleted, every reader learns that it is gone.
// A write that changes what members may do or see rings their "server_permissions_changed".

#include <sodium.h>
#include <QJsonArray>
#include <QUuid>

#include "server_refusals.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

// 32 symbols, without I, L, O and U. newCode draws an index below 32, so the two must change
// together.
constexpr char kCodeAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Pictures: the largest accepted, and changes per server and hour.
constexpr qsizetype kMostIconBytes = 8 * 1024 * 1024;
constexpr int kIconChangesPerHour = 10;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

ApiError notMember() {
  return ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this server")};
}
ApiError inviteInvalid() { return ApiError{404, QStringLiteral("INVITE_INVALID"), QStringLiteral("no such invite")}; }
// "ABC-DEFG"
QString newCode() {
  // Seven symbols of 5 bits each give 35 random bits. The dash is added before the fourth symbol
  // and carries no information.
  QString code;
  for (int i = 0; i < 7; ++i) {
    if (i == 3) code += QLatin1Char('-');
    code += QLatin1Char(kCodeAlphabet[randombytes_uniform(32)]);
  }
  return code;
}

// A code as typed: upper case, dashes and blanks dropped.
QString bareCode(const QString& code) {
  // "abc-defg" and " ABC DEFG " both become "ABCDEFG". serverOfCode puts the stored and the typed
  // code through this, so the stored dash does not matter.
  QString out;
  for (const QChar c : code.toUpper()) {
    if (c != QLatin1Char('-') && !c.isSpace()) out += c;
  }
  return out;
}

// A channel's name: 1 to 100 characters once trimmed.
QString channelName(const QJsonObject& body) {
  // Trimmed before it is measured, so a name of blanks counts as empty. The size is in UTF-16
  // units: an emoji outside the basic plane takes two of the 100.
  const QString name = body::requiredString(body, QStringLiteral("name")).trimmed();
  if (name.isEmpty() || name.size() > 100) {
    throw ApiError{400, QStringLiteral("NAME_INVALID"), QStringLiteral("names are 1 to 100 characters")};
  }
  return name;
}

// The readers a secret channel's cap counts: all but the server's owner, who reads every one.
qsizetype countedReaders(const ServerModel& server, const QStringList& readers) {
  // Four readers with the owner among them count as three. The owner is looked for rather than
  // assumed, so a list without them is not counted one short.
  return readers.size() - (readers.contains(server.ownerId()) ? 1 : 0);
}

// JPEG, PNG or a still WebP, by their first bytes.
bool isPicture(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n")) return true;
  // A WebP starts with "RIFF", four bytes of length, then "WEBP" at offset 8. The bytes "ANIM",
  // found anywhere, mark it as animated and refuse it.
  return bytes.size() > 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP" && !bytes.contains("ANIM");
}

}  // namespace

// Loads the server from the database on each call. Handlers keep one model from before a write and
// load another after it; the first is not brought up to date.
ServerModel ServiceCore::serverModel(const QString& serverId) {
  std::optional<ServerModel> model = ServerModel::load(*db_, serverId);
  if (!model) throw ApiError{404, QStringLiteral("SERVER_NOT_FOUND"), QStringLiteral("no such server")};
  // Moved out explicitly, because returning `*model` from the optional would copy the whole model.
  return std::move(*model);
}

// The usual first step of a server route: an unknown server is a 404, a known one the user does
// not belong to is a 403. What a member may do is left to the caller.
ServerModel ServiceCore::memberView(const QString& serverId, const QString& userId) {
  ServerModel model = serverModel(serverId);
  if (!model.isMember(userId)) throw notMember();
  return model;
}

// None both for an unknown channel and for one whose server does not load; channelView turns
// either into the same 404.
std::optional<ServerModel> ServiceCore::serverOfChannel(const QString& channelId) {
  const std::optional<Channel> found = channel(channelId);
  if (!found) return std::nullopt;
  return ServerModel::load(*db_, found->serverId);
}

// A member who may not see the channel gets the same 404 as for one that does not exist, so the
// reply does not give a hidden channel away. A non-member gets a 403 instead.
std::pair<ServerModel, ChannelRow> ServiceCore::channelView(const QString& channelId, const QString& userId) {
  std::optional<ServerModel> model = serverOfChannel(channelId);
  if (!model) throw channelGone();
  if (!model->isMember(userId)) throw notMember();
  const ChannelRow* row = model->channel(channelId);
  if (!row || !model->sees(*row, userId)) throw channelGone();
  // `row` points into the model, so the row is copied before the model is moved into the pair.
  const ChannelRow copy = *row;
  return {std::move(*model), copy};
}

// Role and permissions are those of `viewer`, so one user's record must not be sent to another.
// "icon" and "taken_down" are absent, not null, when there is nothing to tell.
QJsonObject ServiceCore::serverOf(const ServerModel& server, const QString& viewer) {
  QJsonObject o{{"id", server.id()},
                {"name", server.name()},
                {"created_at", isoTime(server.createdAt())},
                {"role", server.isOwner(viewer) ? "owner" : "member"},
                {"permissions", wireOf(server.serverPermissions(viewer))}};
  auto icon = db_->prepare("SELECT stamp FROM pictures WHERE kind = 'server' AND id = ?");
  if (icon.bind(1, server.id()).next()) o.insert("icon", icon.text(0));
  if (const std::optional<QJsonObject> takenDown = takenDownOf(server.id())) o.insert("taken_down", *takenDown);
  return o;
}

// Does not check that the viewer sees the channel: lists test `sees` first, while removeReader
// uses this to answer someone who may just have left.
QJsonObject ServiceCore::channelOf(const ServerModel& server, const ChannelRow& channel, const QString& viewer) {
  QJsonObject o{{"id", channel.id},
                {"server_id", server.id()},
                {"kind", channel.kind},
                {"name", channel.name},
                {"position", channel.position},
                {"permissions", wireOf(server.channelPermissions(channel, viewer))}};
  // The reader fields exist only for secret channels, so clients must not expect them on text or
  // voice ones.
  if (channel.kind == QLatin1String("secret")) {
    o.insert("readers", QJsonArray::fromStringList(channel.readers));
    o.insert("reader_revision", channel.readerRevision);
    o.insert("is_reader", channel.readers.contains(viewer));
    o.insert("manage_messages", QJsonArray::fromStringList(server.moderators(channel)));
  }
  return o;
}

// Call it after the write has been committed, with the model loaded before it. Each user's
// standing is compared across the two states, and only those whose standing differs are told their
// permissions changed.
void ServiceCore::ringDoorbells(const ServerModel& before, bool membersChanged) {
  const std::optional<ServerModel> after = ServerModel::load(*db_, before.id());
  QStringList everyone = before.members();
  if (after) {
    // Newcomers are not in the old model, so they are added; those who left are already in it.
    // Both groups are therefore compared.
    for (const QString& member : after->members()) {
      if (!before.isMember(member)) everyone << member;
    }
  }
  QStringList changed;
  for (const QString& user : everyone) {
    // When the server no longer loads, its former members are compared with "gone", so a deletion
    // needs no separate path.
    if (before.standing(user) != (after ? after->standing(user) : QStringLiteral("gone"))) changed << user;
  }
  const QJsonObject payload{{"server_id", before.id()}};
  if (!changed.isEmpty()) tellEvent(changed, QStringLiteral("server_permissions_changed"), payload, false);
  // This goes to all current members, whether their own standing changed or not, since their
  // member list did. Someone removed can only get the permissions event above.
  if (membersChanged && after) tellEvent(after->members(), QStringLiteral("server_members_changed"), payload, false);
}

ApiReply ServiceCore::createServer(const Request& r) {
  const QString name = body::requiredString(r.body, QStringLiteral("name")).trimmed();
  if (name.isEmpty() || name.size() > 100)
    throw body::invalid(QStringLiteral("name"), QStringLiteral("1 to 100 characters"));
  const QString id = newId();
  const qint64 now = clock_.nowMs();
  // The server and its owner's membership are written together: memberView looks at membership, so
  // an owner without that row could not use the server.
  db_->transaction([&] {
    db_->prepare("INSERT INTO servers (id, name, owner_id, created_at) VALUES (?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, name)
        .bind(3, r.caller->userId)
        .bind(4, now)
        .run();
    db_->prepare("INSERT INTO server_members (server_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)")
        .bind(1, id)
        .bind(2, r.caller->userId)
        .bind(3, now)
        .run();
  });
  return ApiReply{201, serverOf(serverModel(id), r.caller->userId)};
}

ApiReply ServiceCore::listServers(const Request& r) {
  // Servers joined in the same millisecond are ordered by id, which keeps the list the same from
  // one call to the next.
  auto q = db_->prepare("SELECT server_id FROM server_members WHERE user_id = ? ORDER BY joined_at, server_id");
  q.bind(1, r.caller->userId);
  QStringList ids;
  while (q.next()) ids.append(q.text(0));
  QJsonArray list;
  for (const QString& id : ids) list.append(serverOf(serverModel(id), r.caller->userId));
  return ApiReply{200, QJsonObject{{"servers", list}}};
}

// The model is loaded before the rows go and is the only source afterwards for who read, saw or
// belonged to what.
ApiReply ServiceCore::deleteServer(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  if (!server.isOwner(r.caller->userId)) throw forbidden();
  const QString id = server.id();
  db_->transaction([&] {
    // Readers and overrides find their rows through the channels table, so they must be deleted
    // before the channels themselves. A new table keyed by channel belongs in front of that line
    // too.
    for (const char* sql : {
             "DELETE FROM channel_readers WHERE channel_id IN (SELECT id FROM channels WHERE server_id = ?)",
             "DELETE FROM channel_overrides WHERE channel_id IN (SELECT id FROM channels WHERE server_id = ?)",
             "DELETE FROM channels WHERE server_id = ?",
             "DELETE FROM member_roles WHERE server_id = ?",
             "DELETE FROM roles WHERE server_id = ?",
             "DELETE FROM server_members WHERE server_id = ?",
             "DELETE FROM server_invites WHERE server_id = ?",
             "DELETE FROM server_bans WHERE server_id = ?",
             "DELETE FROM server_bots WHERE server_id = ?",
             "DELETE FROM voice_mutes WHERE server_id = ?",
             "DELETE FROM server_takedowns WHERE server_id = ?",
             "DELETE FROM servers WHERE id = ?",
         }) {
      db_->prepare(sql).bind(1, id).run();
    }
  });
  // The channel rows are gone and cannot be counted up, so the revision is worked out here:
  // readers who knew 4 get 5, which is newer than what they hold.
  for (const ChannelRow& channel : server.channels()) {
    if (channel.kind != QLatin1String("secret")) continue;
    tellEvent(
        channel.readers, QStringLiteral("secret_readers"),
        QJsonObject{
            {"channel_id", channel.id}, {"server_id", id}, {"revision", channel.readerRevision + 1}, {"gone", true}},
        true);
  }
  // Its voice channels go with it.
  for (const ChannelRow& channel : server.channels()) {
    // The callback may be unset, so it is tested first. The viewers come from the old model.
    if (channel.kind == QLatin1String("voice") && voice.closed) voice.closed(channel.id, id, server.viewers(channel));
  }
  ringDoorbells(server);
  return ApiReply{200, QJsonObject{}};
}

// Without `renew` the stored code is returned, and one is made the first time it is asked for.
// With `renew` the lookup is skipped and a new code is always written.
QString ServiceCore::inviteCode(const QString& serverId, bool renew) {
  auto q = db_->prepare("SELECT code FROM server_invites WHERE server_id = ?");
  if (!renew && q.bind(1, serverId).next()) return q.text(0);
  const QString code = newCode();
  db_->prepare("INSERT OR REPLACE INTO server_invites (code, server_id) VALUES (?, ?)")
      .bind(1, code)
      .bind(2, serverId)
      .run();
  return code;
}

// Any member may read the shared code; memberView is called only for its refusals. Making a new
// code, in newInvite, takes manage_server.
ApiReply ServiceCore::sharedInvite(const Request& r) {
  memberView(r.params[0], r.caller->userId);
  const QString code = inviteCode(r.params[0], false);
  return ApiReply{200, QJsonObject{{"code", code}, {"invite_url", "https://ravok.app/i/" + code}}};
}

ApiReply ServiceCore::newInvite(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  require(server.serverPermissions(r.caller->userId), perm::manageServer);
  const QString code = inviteCode(r.params[0], true);
  return ApiReply{200, QJsonObject{{"code", code}, {"invite_url", "https://ravok.app/i/" + code}}};
}

namespace {

// The server an invite code names, or none.
QString serverOfCode(SqliteDb& db, const QString& code) {
  // Codes are compared in bare form, which the stored text is not, so the rows are walked here
  // instead of matched in SQL. No match gives an empty string, which callers test before loading a
  // server.
  auto q = db.prepare("SELECT server_id, code FROM server_invites");
  while (q.next()) {
    if (bareCode(q.text(1)) == bareCode(code)) return q.text(0);
  }
  return {};
}

}  // namespace

// Needs no membership and does not look at bans. A server that was taken down gives the same 404
// as an unknown code.
ApiReply ServiceCore::previewInvite(const Request& r) {
  const QString serverId = serverOfCode(*db_, r.params[0]);
  const std::optional<ServerModel> server = serverId.isEmpty() ? std::nullopt : ServerModel::load(*db_, serverId);
  if (!server || server->takenDown()) throw inviteInvalid();
  return ApiReply{200, QJsonObject{{"server_id", server->id()},
                                   {"name", server->name()},
                                   {"member_count", static_cast<qint64>(server->members().size())}}};
}

ApiReply ServiceCore::redeemInvite(const Request& r) {
  const QString serverId = serverOfCode(*db_, r.params[0]);
  const std::optional<ServerModel> before = serverId.isEmpty() ? std::nullopt : ServerModel::load(*db_, serverId);
  if (!before || before->takenDown()) throw inviteInvalid();
  // Checked before the insert, so a banned user is refused without becoming a member for a moment.
  auto banned = db_->prepare("SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ?");
  if (banned.bind(1, serverId).bind(2, r.caller->userId).next()) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("banned from this server")};
  }
  // Redeeming twice is harmless: for an existing member the insert is ignored, their role and
  // joining time stay, changes() is 0 and the reply says "joined": false.
  auto insert = db_->prepare(
      "INSERT OR IGNORE INTO server_members (server_id, user_id, role, joined_at) VALUES (?, ?, 'member', ?)");
  insert.bind(1, serverId).bind(2, r.caller->userId).bind(3, clock_.nowMs()).run();
  const bool joined = insert.changes() == 1;
  // `before` does not hold the newcomer, so ringDoorbells finds them as new and tells them as well
  // as the others.
  if (joined) ringDoorbells(*before, true);
  QJsonObject reply = serverOf(serverModel(serverId), r.caller->userId);
  reply.insert("joined", joined);
  return ApiReply{200, reply};
}

ApiReply ServiceCore::listChannels(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  QJsonArray list;
  for (const ChannelRow& channel : server.channels()) {
    if (server.sees(channel, r.caller->userId)) list.append(channelOf(server, channel, r.caller->userId));
  }
  return ApiReply{200, QJsonObject{{"channels", list}}};
}

// Everything that can refuse the request runs before the transaction, so a refusal leaves no
// channel behind.
ApiReply ServiceCore::createChannel(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const QString& caller = r.caller->userId;
  require(server.serverPermissions(caller), perm::manageChannels);
  const QString kind = body::requiredString(r.body, QStringLiteral("kind"));
  if (kind != QLatin1String("text") && kind != QLatin1String("voice") && kind != QLatin1String("secret")) {
    throw body::invalid(QStringLiteral("kind"), QStringLiteral("text, voice or secret"));
  }
  const QString name = channelName(r.body);
  const ServerLimits& limits = options_.serverLimits;
  // All channels count, even those the caller cannot see, so the cap can be reached while their
  // own list looks shorter.
  if (server.channels().size() >= limits.channelsPerServer) {
    throw ApiError{403, QStringLiteral("CHANNEL_CAP_REACHED"), QStringLiteral("too many channels"),
                   QJsonObject{{"max", limits.channelsPerServer}}};
  }
  // The owner always reads a secret channel, and so does whoever makes it.
  QStringList readers{server.ownerId()};
  // When the owner makes the channel the list stays at one entry; a second one would insert the
  // same reader twice.
  if (!readers.contains(caller)) readers << caller;
  if (kind == QLatin1String("secret")) {
    // A missing or non-list "reader_ids" reads as an empty array, leaving the owner and the
    // creator. One id that is not a member refuses the whole request, and repeats are dropped.
    // Other kinds ignore the field.
    for (const QJsonValue& id : r.body.value("reader_ids").toArray()) {
      if (!id.isString() || !server.isMember(id.toString())) {
        throw body::invalid(QStringLiteral("reader_ids"), QStringLiteral("readers are members of the server"));
      }
      if (!readers.contains(id.toString())) readers.append(id.toString());
    }
    // The owner reads every secret channel and is not counted; the creator is.
    if (countedReaders(server, readers) > limits.readersPerSecretChannel) {
      // With a limit of 10, a creator who is not the owner can name 9 more; a tenth makes 11
      // counted readers and is refused.
      throw ApiError{403, QStringLiteral("SECRET_CHANNEL_FULL"), QStringLiteral("too many readers"),
                     QJsonObject{{"max", limits.readersPerSecretChannel}}};
    }
  }
  // Counted after the other checks, so a request refused for its name, kind or readers does not
  // use up the day's allowance.
  countDaily(QStringLiteral("channel"), caller, limits.channelCreatesPerDay, QStringLiteral("CHANNEL_CREATES_LIMITED"));
  const QString id = newId();
  const qint64 position = server.channels().isEmpty() ? 0 : server.channels().last().position + 1;
  db_->transaction([&] {
    db_->prepare("INSERT INTO channels (id, server_id, kind, name, position) VALUES (?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, server.id())
        .bind(3, kind)
        .bind(4, name)
        .bind(5, position)
        .run();
    // Leaves the lambda only: text and voice channels are done here, and the code after the
    // transaction still runs.
    if (kind != QLatin1String("secret")) return;
    for (const QString& reader : readers) {
      db_->prepare("INSERT INTO channel_readers (channel_id, user_id) VALUES (?, ?)").bind(1, id).bind(2, reader).run();
    }
  });
  // Comes after the commit, because it reads the new channel from the database. The reply needs
  // its own fresh model, as `server` does not know the channel.
  ringDoorbells(server);
  const ServerModel after = serverModel(server.id());
  return ApiReply{201, channelOf(after, *after.channel(id), caller)};
}

// Checks manage_channels on the channel itself, where reordering and creating check it on the
// server as a whole.
ApiReply ServiceCore::renameChannel(const Request& r) {
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  require(server.channelPermissions(channel, r.caller->userId), perm::manageChannels);
  const QString name = channelName(r.body);
  db_->prepare("UPDATE channels SET name = ? WHERE id = ?").bind(1, name).bind(2, channel.id).run();
  // The loaded row still has the old name, so the reply is built from a changed copy.
  ChannelRow renamed = channel;
  renamed.name = name;
  // Every member's channel list shows the name: their lists read again.
  tellEvent(server.members(), QStringLiteral("server_permissions_changed"), QJsonObject{{"server_id", server.id()}},
            false);
  return ApiReply{200, channelOf(server, renamed, r.caller->userId)};
}

// Only channels the caller sees are moved, and only among the places these hold, so hidden
// channels stay put and are not given away.
ApiReply ServiceCore::reorderChannels(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const QString& caller = r.caller->userId;
  require(server.serverPermissions(caller), perm::manageChannels);
  // The caller orders the channels they see, among the places those channels hold now.
  QStringList seen;
  // Example: A, B and C hold 0, 1 and 2, and the caller does not see B. The places are 0 and 2;
  // asking for C, A gives C 0 and A 2, and B keeps 1.
  QList<qint64> places;
  for (const ChannelRow& channel : server.channels()) {
    if (!server.sees(channel, caller)) continue;
    seen << channel.id;
    places << channel.position;
  }
  // The list must name exactly the visible channels, once each. If one was added or deleted since
  // the client read them, the answer is a 409 and nothing moves.
  const std::optional<QStringList> ordered = sameIdsOnce(r.body, QStringLiteral("channel_ids"), seen);
  if (!ordered) {
    throw ApiError{409, QStringLiteral("CHANNEL_ORDER_STALE"), QStringLiteral("the channels changed meanwhile")};
  }
  const QStringList& wanted = *ordered;
  // All positions change in one transaction, since halfway through two channels hold the same
  // place.
  db_->transaction([&] {
    for (qsizetype i = 0; i < wanted.size(); ++i) {
      db_->prepare("UPDATE channels SET position = ? WHERE id = ?").bind(1, places[i]).bind(2, wanted[i]).run();
    }
  });
  const ServerModel after = serverModel(server.id());
  // Every member's channel list shows the order: their lists read again.
  tellEvent(after.members(), QStringLiteral("server_permissions_changed"), QJsonObject{{"server_id", server.id()}},
            false);
  QJsonArray channels;
  for (const ChannelRow& channel : after.channels()) {
    if (after.sees(channel, caller)) channels.append(channelOf(after, channel, caller));
  }
  return ApiReply{200, QJsonObject{{"channels", channels}}};
}

// Does not go through channelView: a manager who is not a reader may not see the channel, yet must
// be able to let themselves in. Membership and the server-wide permission are checked instead.
ApiReply ServiceCore::addReaders(const Request& r) {
  const QString id = r.params[0];
  const std::optional<SecretChannel> channel = secretChannel(id);
  if (!channel) throw channelGone();
  const ServerModel server = memberView(channel->serverId, r.caller->userId);
  const QString& caller = r.caller->userId;
  require(server.serverPermissions(caller), perm::manageChannels);
  const QJsonValue list = r.body.value("user_ids");
  if (!list.isArray()) throw body::invalid(QStringLiteral("user_ids"), QStringLiteral("required list"));
  QStringList added;
  for (const QJsonValue& user : list.toArray()) {
    // Every id is checked before anything is written, so one stranger in the list means nobody is
    // added.
    if (!user.isString() || !server.isMember(user.toString())) {
      throw body::invalid(QStringLiteral("user_ids"), QStringLiteral("readers are members of the server"));
    }
    // Present readers and repeats are left out, so the cap below counts only real additions, and a
    // manager outside the channel who names themselves twice still passes as adding only
    // themselves.
    if (!channel->readers.contains(user.toString()) && !added.contains(user.toString())) added << user.toString();
  }
  // A manager outside the channel may only let themselves in.
  if (!channel->readers.contains(caller) && !(added.isEmpty() || added == QStringList{caller})) {
    throw ApiError{403, QStringLiteral("SECRET_CHANNEL_SELF_ADD_ONLY"), QStringLiteral("add only yourself")};
  }
  const int most = options_.serverLimits.readersPerSecretChannel;
  // With a limit of 10 and 8 counted readers, two more fit; three are refused together rather than
  // added in part.
  if (countedReaders(server, channel->readers) + added.size() > most) {
    throw ApiError{403, QStringLiteral("SECRET_CHANNEL_FULL"), QStringLiteral("too many readers"),
                   QJsonObject{{"max", most}}};
  }
  db_->transaction([&] { changeReaders(id, added, {}); });
  // `channel` was read before the change, so its list is the old one; tellReaders reads the new
  // one, which is why it runs after the commit.
  tellReaders(id, channel->serverId, channel->readers, caller);
  ringDoorbells(server);
  const ServerModel after = serverModel(server.id());
  return ApiReply{200, channelOf(after, *after.channel(id), caller)};
}

ApiReply ServiceCore::removeReader(const Request& r) {
  const QString id = r.params[0];
  const QString& caller = r.caller->userId;
  // "me" stands for the caller, so leaving and being removed take the same path from here on.
  const QString userId = r.params[1] == QLatin1String("me") ? caller : r.params[1];
  const std::optional<SecretChannel> channel = secretChannel(id);
  if (!channel) throw channelGone();
  const ServerModel server = memberView(channel->serverId, caller);
  // Comes before the test for self-removal, so the owner cannot leave either. That keeps them a
  // reader of every secret channel.
  if (server.isOwner(userId)) {
    throw ApiError{400, QStringLiteral("SECRET_CHANNEL_OWNER_STAYS"),
                   QStringLiteral("the owner reads every secret channel")};
  }
  // Leaving needs no permission. Removing someone else takes manage_channels and being a reader,
  // so an outside manager has to add themselves first.
  if (userId != caller) {
    require(server.serverPermissions(caller), perm::manageChannels);
    if (!channel->readers.contains(caller)) {
      throw ApiError{403, QStringLiteral("SECRET_CHANNEL_OUTSIDE"), QStringLiteral("only a reader changes readers")};
    }
  }
  // Removing someone who is not a reader changes nothing: the revision stays, no event goes out,
  // and the reply is still a 200 with the channel.
  if (channel->readers.contains(userId)) {
    db_->transaction([&] { changeReaders(id, {}, {userId}); });
    tellReaders(id, channel->serverId, channel->readers, caller);
    ringDoorbells(server);
  }
  const ServerModel after = serverModel(server.id());
  return ApiReply{200, channelOf(after, *after.channel(id), caller)};
}

ApiReply ServiceCore::deleteChannel(const Request& r) {
  const auto [server, found] = channelView(r.params[0], r.caller->userId);
  require(server.channelPermissions(found, r.caller->userId), perm::manageChannels);
  const QString id = found.id;
  // Taken before the delete, while the model still matches the database, for the voice callback
  // further down.
  const QStringList viewers = server.viewers(found);
  db_->transaction([&] {
    db_->prepare("DELETE FROM channel_readers WHERE channel_id = ?").bind(1, id).run();
    db_->prepare("DELETE FROM channel_overrides WHERE channel_id = ?").bind(1, id).run();
    db_->prepare("DELETE FROM channels WHERE id = ?").bind(1, id).run();
  });
  // Sent after the commit to the readers the channel had. The revision is one above the last
  // stored, as the row that would carry it is gone.
  if (found.kind == QLatin1String("secret")) {
    tellEvent(
        found.readers, QStringLiteral("secret_readers"),
        QJsonObject{
            {"channel_id", id}, {"server_id", server.id()}, {"revision", found.readerRevision + 1}, {"gone", true}},
        true);
  }
  if (found.kind == QLatin1String("voice") && voice.closed) voice.closed(id, server.id(), viewers);
  ringDoorbells(server);
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::putServerIcon(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  require(server.serverPermissions(r.caller->userId), perm::manageServer);
  // Size and format are refused before the hourly count is touched, so a picture that is not
  // accepted costs nothing.
  if (r.raw.size() > kMostIconBytes) {
    throw ApiError{413, QStringLiteral("AVATAR_TOO_LARGE"), QStringLiteral("the picture is too large")};
  }
  if (!isPicture(r.raw)) {
    throw ApiError{415, QStringLiteral("AVATAR_BAD_FORMAT"), QStringLiteral("a JPEG, PNG or still WebP")};
  }
  // The key holds the number of the clock hour, so the count starts afresh on the hour and is not
  // a sliding window: ten changes at 10:59 do not stand in the way of ten more at 11:00.
  const QString key = QStringLiteral("icon|%1|%2").arg(server.id()).arg(clock_.nowMs() / 3'600'000);
  if (groupCounts_.value(key) >= kIconChangesPerHour) {
    // The wait lasts until the next full hour: 900 seconds into the hour it is 3600 - 900 = 2700,
    // and on the hour itself 3600.
    throw ApiError{429, QStringLiteral("AVATAR_RATE_LIMITED"), QStringLiteral("too many changes"),
                   QJsonObject{{"retry_after_seconds", 3600 - (clock_.nowMs() / 1000) % 3600}}};
  }
  ++groupCounts_[key];
  return ApiReply{200, QJsonObject{{"icon", setPicture(QStringLiteral("server"), server.id(), r.raw)}}};
}

// Empty bytes stand for no picture. Removing one is not counted against the hourly changes.
ApiReply ServiceCore::deleteServerIcon(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  require(server.serverPermissions(r.caller->userId), perm::manageServer);
  setPicture(QStringLiteral("server"), server.id(), {});
  return ApiReply{200, QJsonObject{}};
}

// Opens no transaction, so callers wrap it in one; otherwise the readers could change without the
// revision. Ids already present or already absent are passed over quietly.
void ServiceCore::changeReaders(const QString& channelId, const QStringList& added, const QStringList& removed) {
  for (const QString& user : added) {
    db_->prepare("INSERT OR IGNORE INTO channel_readers (channel_id, user_id) VALUES (?, ?)")
        .bind(1, channelId)
        .bind(2, user)
        .run();
  }
  for (const QString& user : removed) {
    db_->prepare("DELETE FROM channel_readers WHERE channel_id = ? AND user_id = ?")
        .bind(1, channelId)
        .bind(2, user)
        .run();
  }
  // One step for each call, however many users it names, so a change of several readers is a
  // single revision for clients.
  db_->prepare("UPDATE channels SET reader_revision = reader_revision + 1 WHERE id = ?").bind(1, channelId).run();
}

// Call it after the commit with the readers from before the change. The list and revision sent are
// read back from the database, not worked out from the request.
void ServiceCore::tellReaders(const QString& channelId, const QString& serverId, const QStringList& before,
                              const QString& byUserId) {
  const std::optional<SecretChannel> now = secretChannel(channelId);
  auto q = db_->prepare("SELECT reader_revision FROM channels WHERE id = ?");
  if (!now || !q.bind(1, channelId).next()) return;
  const qint64 revision = q.integer(0);
  // Compared as sets, so a different order alone is not a change and tells nobody.
  if (QSet<QString>(before.begin(), before.end()) == QSet<QString>(now->readers.begin(), now->readers.end())) return;
  // Old and new readers both get the list. From A, B to A, C the audience is A, B and C, and B
  // then also gets the "gone" event.
  QStringList audience = before;
  for (const QString& reader : now->readers) {
    if (!audience.contains(reader)) audience << reader;
  }
  tellEvent(audience, QStringLiteral("secret_readers"),
            QJsonObject{{"channel_id", channelId},
                        {"server_id", serverId},
                        {"revision", revision},
                        {"readers", QJsonArray::fromStringList(now->readers)},
                        {"by_user_id", byUserId}},
            true);
  QStringList removed;
  for (const QString& reader : before) {
    if (!now->readers.contains(reader)) removed << reader;
  }
  if (!removed.isEmpty()) {
    // Follows the full list and has the same revision, so a client must not drop it as already
    // seen.
    tellEvent(removed, QStringLiteral("secret_readers"),
              QJsonObject{{"channel_id", channelId}, {"server_id", serverId}, {"revision", revision}, {"gone", true}},
              true);
  }
}

}  // namespace ravok::devservice
