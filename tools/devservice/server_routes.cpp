// Servers of the loopback service: made by their owner, joined by invite; their channels, and the
// readers of secret channels. Changes of a secret channel's readers go to the old and new readers
// ("secret_readers" with the revision and who made them); a removed reader and, when the channel
// is deleted, every reader learns that it is gone.

#include <sodium.h>
#include <QJsonArray>
#include <QUuid>

#include "service_core.h"

namespace ravok::devservice {
namespace {

constexpr char kCodeAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

ApiError notFound(const char* what) {
  return ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such %1").arg(QLatin1String(what))};
}
ApiError ownerOnly() {
  return ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("only the owner may do that")};
}

// "ABC-DEFG"
QString newCode() {
  QString code;
  for (int i = 0; i < 7; ++i) {
    if (i == 3) code += QLatin1Char('-');
    code += QLatin1Char(kCodeAlphabet[randombytes_uniform(32)]);
  }
  return code;
}

// A code as typed: upper case, dashes and blanks dropped.
QString bareCode(const QString& code) {
  QString out;
  for (const QChar c : code.toUpper()) {
    if (c != QLatin1Char('-') && !c.isSpace()) out += c;
  }
  return out;
}

}  // namespace

QString ServiceCore::serverRole(const QString& serverId, const QString& userId) {
  auto server = db_->prepare("SELECT 1 FROM servers WHERE id = ?");
  if (!server.bind(1, serverId).next()) throw notFound("server");
  auto q = db_->prepare("SELECT role FROM server_members WHERE server_id = ? AND user_id = ?");
  if (!q.bind(1, serverId).bind(2, userId).next()) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this server")};
  }
  return q.text(0);
}

QJsonObject ServiceCore::serverOf(const QString& serverId, const QString& viewer) {
  auto q = db_->prepare("SELECT name, created_at FROM servers WHERE id = ?");
  if (!q.bind(1, serverId).next()) throw notFound("server");
  QJsonObject o{{"id", serverId},
                {"name", q.text(0)},
                {"created_at", isoTime(q.integer(1))},
                {"role", serverRole(serverId, viewer)}};
  if (const std::optional<QJsonObject> takenDown = takenDownOf(serverId)) o.insert("taken_down", *takenDown);
  return o;
}

QJsonObject ServiceCore::channelOf(const QString& channelId, const QString& viewer) {
  auto q = db_->prepare("SELECT server_id, kind, name, position, reader_revision FROM channels WHERE id = ?");
  if (!q.bind(1, channelId).next()) throw notFound("channel");
  QJsonObject o{{"id", channelId},
                {"server_id", q.text(0)},
                {"kind", q.text(1)},
                {"name", q.text(2)},
                {"position", q.integer(3)}};
  if (const std::optional<SecretChannel> secret = secretChannel(channelId)) {
    auto owner = db_->prepare("SELECT owner_id FROM servers WHERE id = ?");
    owner.bind(1, secret->serverId).next();
    o.insert("readers", QJsonArray::fromStringList(secret->readers));
    o.insert("reader_revision", q.integer(4));
    o.insert("is_reader", secret->readers.contains(viewer));
    o.insert("manage_messages", QJsonArray{owner.text(0)});
  }
  return o;
}

ApiReply ServiceCore::createServer(const Request& r) {
  const QString name = body::requiredString(r.body, QStringLiteral("name")).trimmed();
  if (name.isEmpty() || name.size() > 100)
    throw body::invalid(QStringLiteral("name"), QStringLiteral("1 to 100 characters"));
  const QString id = newId();
  const qint64 now = clock_.nowMs();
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
  return ApiReply{201, serverOf(id, r.caller->userId)};
}

ApiReply ServiceCore::listServers(const Request& r) {
  auto q = db_->prepare("SELECT server_id FROM server_members WHERE user_id = ? ORDER BY joined_at, server_id");
  q.bind(1, r.caller->userId);
  QStringList ids;
  while (q.next()) ids.append(q.text(0));
  QJsonArray list;
  for (const QString& id : ids) list.append(serverOf(id, r.caller->userId));
  return ApiReply{200, QJsonObject{{"servers", list}}};
}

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

ApiReply ServiceCore::sharedInvite(const Request& r) {
  serverRole(r.params[0], r.caller->userId);
  const QString code = inviteCode(r.params[0], false);
  return ApiReply{200, QJsonObject{{"code", code}, {"invite_url", "https://ravok.app/i/" + code}}};
}

ApiReply ServiceCore::newInvite(const Request& r) {
  if (serverRole(r.params[0], r.caller->userId) != QLatin1String("owner")) throw ownerOnly();
  const QString code = inviteCode(r.params[0], true);
  return ApiReply{200, QJsonObject{{"code", code}, {"invite_url", "https://ravok.app/i/" + code}}};
}

ApiReply ServiceCore::redeemInvite(const Request& r) {
  auto q = db_->prepare("SELECT server_id, code FROM server_invites");
  QString serverId;
  while (q.next()) {
    if (bareCode(q.text(1)) == bareCode(r.params[0])) serverId = q.text(0);
  }
  if (serverId.isEmpty()) throw ApiError{404, QStringLiteral("INVITE_NOT_FOUND"), QStringLiteral("no such invite")};
  auto insert = db_->prepare(
      "INSERT OR IGNORE INTO server_members (server_id, user_id, role, joined_at) VALUES (?, ?, 'member', ?)");
  insert.bind(1, serverId).bind(2, r.caller->userId).bind(3, clock_.nowMs()).run();
  QJsonObject reply = serverOf(serverId, r.caller->userId);
  reply.insert("joined", insert.changes() == 1);
  return ApiReply{200, reply};
}

ApiReply ServiceCore::listChannels(const Request& r) {
  serverRole(r.params[0], r.caller->userId);
  auto q = db_->prepare("SELECT id FROM channels WHERE server_id = ? ORDER BY position, id");
  q.bind(1, r.params[0]);
  QStringList ids;
  while (q.next()) ids.append(q.text(0));
  QJsonArray list;
  for (const QString& id : ids) list.append(channelOf(id, r.caller->userId));
  return ApiReply{200, QJsonObject{{"channels", list}}};
}

ApiReply ServiceCore::createChannel(const Request& r) {
  const QString serverId = r.params[0];
  if (serverRole(serverId, r.caller->userId) != QLatin1String("owner")) throw ownerOnly();
  const QString kind = body::requiredString(r.body, QStringLiteral("kind"));
  if (kind != QLatin1String("text") && kind != QLatin1String("voice") && kind != QLatin1String("secret")) {
    throw body::invalid(QStringLiteral("kind"), QStringLiteral("text, voice or secret"));
  }
  const QString name = body::requiredString(r.body, QStringLiteral("name")).trimmed();
  if (name.isEmpty()) throw body::invalid(QStringLiteral("name"), QStringLiteral("required"));
  QStringList readers{r.caller->userId};
  if (kind == QLatin1String("secret")) {
    for (const QJsonValue& id : r.body.value("reader_ids").toArray()) {
      auto member = db_->prepare("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?");
      if (!id.isString() || !member.bind(1, serverId).bind(2, id.toString()).next()) {
        throw body::invalid(QStringLiteral("reader_ids"), QStringLiteral("readers are members of the server"));
      }
      if (!readers.contains(id.toString())) readers.append(id.toString());
    }
  }
  const QString id = newId();
  db_->transaction([&] {
    auto position = db_->prepare("SELECT COUNT(*) FROM channels WHERE server_id = ?");
    position.bind(1, serverId).next();
    db_->prepare("INSERT INTO channels (id, server_id, kind, name, position) VALUES (?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, serverId)
        .bind(3, kind)
        .bind(4, name)
        .bind(5, position.integer(0))
        .run();
    if (kind != QLatin1String("secret")) return;
    for (const QString& reader : readers) {
      db_->prepare("INSERT INTO channel_readers (channel_id, user_id) VALUES (?, ?)").bind(1, id).bind(2, reader).run();
    }
  });
  return ApiReply{201, channelOf(id, r.caller->userId)};
}

ApiReply ServiceCore::addReaders(const Request& r) {
  const QString id = r.params[0];
  const std::optional<SecretChannel> channel = secretChannel(id);
  if (!channel) throw notFound("secret channel");
  if (serverRole(channel->serverId, r.caller->userId) != QLatin1String("owner")) throw ownerOnly();
  const QJsonValue list = r.body.value("user_ids");
  if (!list.isArray()) throw body::invalid(QStringLiteral("user_ids"), QStringLiteral("required list"));
  db_->transaction([&] {
    for (const QJsonValue& user : list.toArray()) {
      auto member = db_->prepare("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?");
      if (!user.isString() || !member.bind(1, channel->serverId).bind(2, user.toString()).next()) {
        throw body::invalid(QStringLiteral("user_ids"), QStringLiteral("readers are members of the server"));
      }
      db_->prepare("INSERT OR IGNORE INTO channel_readers (channel_id, user_id) VALUES (?, ?)")
          .bind(1, id)
          .bind(2, user.toString())
          .run();
    }
    db_->prepare("UPDATE channels SET reader_revision = reader_revision + 1 WHERE id = ?").bind(1, id).run();
  });
  tellReaders(id, channel->serverId, channel->readers, r.caller->userId);
  return ApiReply{200, channelOf(id, r.caller->userId)};
}

ApiReply ServiceCore::removeReader(const Request& r) {
  const QString id = r.params[0];
  const QString userId = r.params[1] == QLatin1String("me") ? r.caller->userId : r.params[1];
  const std::optional<SecretChannel> channel = secretChannel(id);
  if (!channel) throw notFound("secret channel");
  const bool owner = serverRole(channel->serverId, r.caller->userId) == QLatin1String("owner");
  if (userId != r.caller->userId && !owner) throw ownerOnly();
  if (owner && userId == r.caller->userId) {
    throw ApiError{400, QStringLiteral("OWNER_STAYS"), QStringLiteral("the owner reads every secret channel")};
  }
  db_->transaction([&] {
    db_->prepare("DELETE FROM channel_readers WHERE channel_id = ? AND user_id = ?").bind(1, id).bind(2, userId).run();
    db_->prepare("UPDATE channels SET reader_revision = reader_revision + 1 WHERE id = ?").bind(1, id).run();
  });
  tellReaders(id, channel->serverId, channel->readers, r.caller->userId);
  return ApiReply{200, channelOf(id, r.caller->userId)};
}

ApiReply ServiceCore::deleteChannel(const Request& r) {
  const QString id = r.params[0];
  const std::optional<Channel> found = channel(id);
  if (!found) throw notFound("channel");
  if (serverRole(found->serverId, r.caller->userId) != QLatin1String("owner")) throw ownerOnly();
  const std::optional<SecretChannel> secret = secretChannel(id);
  auto revision = db_->prepare("SELECT reader_revision FROM channels WHERE id = ?");
  revision.bind(1, id).next();
  const qint64 gone = revision.integer(0) + 1;
  db_->transaction([&] {
    db_->prepare("DELETE FROM channel_readers WHERE channel_id = ?").bind(1, id).run();
    db_->prepare("DELETE FROM channels WHERE id = ?").bind(1, id).run();
  });
  if (secret) {
    tellEvent(secret->readers, QStringLiteral("secret_readers"),
              QJsonObject{{"channel_id", id}, {"server_id", found->serverId}, {"revision", gone}, {"gone", true}},
              true);
  }
  return ApiReply{200, QJsonObject{}};
}

void ServiceCore::tellReaders(const QString& channelId, const QString& serverId, const QStringList& before,
                              const QString& byUserId) {
  const std::optional<SecretChannel> now = secretChannel(channelId);
  auto q = db_->prepare("SELECT reader_revision FROM channels WHERE id = ?");
  if (!now || !q.bind(1, channelId).next()) return;
  const qint64 revision = q.integer(0);
  if (QSet<QString>(before.begin(), before.end()) == QSet<QString>(now->readers.begin(), now->readers.end())) return;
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
    tellEvent(removed, QStringLiteral("secret_readers"),
              QJsonObject{{"channel_id", channelId}, {"server_id", serverId}, {"revision", revision}, {"gone", true}},
              true);
  }
}

}  // namespace ravok::devservice
