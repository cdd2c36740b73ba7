#pragma once
// The maker's own bots (GET/POST /v1/users/me/bots, PATCH/DELETE /v1/users/me/bots/{id}, the
// picture and the secret key), and the records read from the replies. Every request goes through
// the shared ApiClient; BotApi adds nothing to it and keeps no state, so calls may overlap.
//
// Reading is strict: a key of the wrong JSON type, a missing "user_id", "since", "fingerprint" or
// "made_at", a time that does not parse or a bot that is not an object fails the whole reply with
// a ReplyFormatError (no partial list). The command lists inside are read by botCommandsFrom, which
// drops unusable entries. A bot id from a reply goes into a path as one escaped segment
// (pathSegment), so an id holding "/" or ".." never moves a PATCH or DELETE elsewhere.
//
// Main thread. Every HTTP failure reaches the caller unchanged (ApiException or the client's error).

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "core/network/server_permissions.h"
#include "core/values/bot_command.h"

namespace ravok::network {

// What a bot's add screen asks a server for, kept as it comes (administrator included).
struct BotAsk {
  Permissions permissions;
  bool readAll = false;
  std::optional<QString> reason;
  static BotAsk fromJson(const QJsonObject& o);
  bool operator==(const BotAsk&) const = default;
};

// The service switched the bot off.
struct BotSwitchOff {
  std::optional<QString> reason;
  bool operator==(const BotSwitchOff&) const = default;
};

// All the service keeps of a bot's secret key.
struct BotSecretKeyStamp {
  QString fingerprint;
  QDateTime madeAt;
  bool operator==(const BotSecretKeyStamp&) const = default;
};

// A bot as its maker sees it.
struct MakerBot {
  QString userId;
  QString username;  // shown with a leading "@"
  QString displayName;
  std::optional<QString> avatar;
  std::optional<QString> about;
  QString whoCanAdd = QStringLiteral("anyone");  // "anyone" or "only_me"
  BotAsk ask;
  qint64 servers = 0;
  bool connected = false;
  bool switchedOff = false;
  std::optional<BotSwitchOff> switchOff;
  std::optional<BotSecretKeyStamp> secretKey;
  QList<BotCommand> commands;
  qint64 commandCount = 0;
  qint64 commandLimit = 50;

  static MakerBot fromJson(const QJsonObject& o);
  bool operator==(const MakerBot&) const = default;
};

struct MakerBots {
  qint64 limit = 0;
  bool revoked = false;
  QList<MakerBot> bots;
  static MakerBots fromJson(const QJsonObject& o);
  bool operator==(const MakerBots&) const = default;
};

// One change of a bot; each part only when given. The ask's parts go inside "ask".
struct BotUpdate {
  std::optional<QString> displayName;
  std::optional<QString> about;
  std::optional<QString> whoCanAdd;
  std::optional<Permissions> askPermissions;
  std::optional<bool> askReadAll;
  std::optional<QString> askReason;

  // The request body, keys in the order the service documents: "display_name", "about",
  // "who_can_add", then "ask" with "permissions", "read_all", "reason" ("ask" only with a part).
  QString bodyText() const;
};

class BotApi {
 public:
  explicit BotApi(ApiClient& api) : api_(api) {}

  QCoro::Task<MakerBots> mine();
  // The verifier is passed on as given; the secret itself never leaves the device.
  QCoro::Task<MakerBot> create(QString displayName, QString secretVerifier, QString username);
  QCoro::Task<MakerBot> update(QString id, BotUpdate change);
  QCoro::Task<void> setPicture(QString id, QByteArray jpeg);
  QCoro::Task<MakerBot> newSecretKey(QString id, QString secretVerifier);
  QCoro::Task<void> remove(QString id);

 private:
  // A request with a JSON body whose keys keep the given order.
  QCoro::Task<ApiReply> sendOrdered(QByteArray method, QString path, QString body);

  ApiClient& api_;
};

}  // namespace ravok::network
