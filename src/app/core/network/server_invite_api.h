#pragma once
// Server invite codes, notification levels of servers and channels, and channel read positions.

#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "core/network/server_records.h"
#include "l10n/app_localizations.h"

namespace ravok::network {

class InvalidInviteCode : public std::runtime_error {
 public:
  InvalidInviteCode() : std::runtime_error("That doesn't look like an invite code.") {}
};

struct ServerInvitePreview {
  QString serverId;
  QString name;
  qint64 memberCount = 0;
  static ServerInvitePreview fromJson(const QJsonObject& o);
  // "1 member" / "N members"; "1 üye" / "N üye".
  QString subtitleIn(const l10n::AppLocalizations& texts) const;
};

struct ServerJoinResult {
  ServerSummary server;
  bool joined = false;  // false when the user was a member already
  static ServerJoinResult fromJson(const QJsonObject& o);
};

struct ServerInviteCode {
  QString code;
  QString inviteUrl;
  static ServerInviteCode fromJson(const QJsonObject& o);
};

class ServerInviteApi {
 public:
  explicit ServerInviteApi(ApiClient& api) : api_(api) {}

  // The code is normalised first; one that does not normalise throws InvalidInviteCode at once.
  QCoro::Task<ServerInvitePreview> preview(QString code);
  QCoro::Task<ServerJoinResult> redeem(QString code);
  QCoro::Task<ServerInviteCode> sharedCode(QString serverId);
  QCoro::Task<ServerInviteCode> regenerate(QString serverId);

 private:
  ApiClient& api_;
};

enum class NotificationLevel { everyMessage, mentionsOnly, never, inherit };
QString wireName(NotificationLevel level);

struct NotificationLevelState {
  NotificationLevel level = NotificationLevel::mentionsOnly;  // never inherit
  bool inherited = false;
  static NotificationLevelState fromJson(const QJsonObject& o);
};

class NotificationLevelApi : public QObject {
  Q_OBJECT
 public:
  explicit NotificationLevelApi(ApiClient& api, QObject* parent = nullptr) : QObject(parent), api_(api) {}

  QCoro::Task<NotificationLevelState> getServerLevel(QString serverId);
  QCoro::Task<NotificationLevelState> getChannelLevel(QString channelId);
  // Signal changed() once the service has accepted the change.
  QCoro::Task<void> setServerLevel(QString serverId, NotificationLevel level);
  QCoro::Task<void> setChannelLevel(QString channelId, NotificationLevel level);

 signals:
  void changed();

 private:
  ApiClient& api_;
};

struct ChannelReadPosition {
  QString channelId;
  std::optional<qint64> lastReadMessageId;
  std::optional<qint64> latestMessageId;
  static ChannelReadPosition fromJson(const QJsonObject& o);
};

class ReadPositionApi {
 public:
  explicit ReadPositionApi(ApiClient& api) : api_(api) {}

  QCoro::Task<QList<ChannelReadPosition>> listReadPositions(QString serverId);
  QCoro::Task<void> setReadPosition(QString channelId, qint64 lastReadMessageId);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
