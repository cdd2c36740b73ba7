#pragma once
// The slash-command menu of one channel: the bots seated in its server with their state and their
// commands, as GET /v1/channels/{id}/commands lists them. Only what the channel's state holder
// needs is read; the bots' own screens read their commands through the bot clients.
//
// Main thread. A refused or failed request throws (ApiException or the client's error); an entry
// without a non-empty "user_id" or without any command is skipped, and so is a command without a
// name or a blank without a name.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "core/values/bot_command.h"

namespace ravok::network {

// One bot of the reply's "bots" list, or none when it offers nothing.
std::optional<CommandBot> commandBotFrom(const QJsonObject& o);

class ChannelCommandsApi {
 public:
  explicit ChannelCommandsApi(ApiClient& api) : api_(api) {}

  QCoro::Task<QList<CommandBot>> menu(QString channelId);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
