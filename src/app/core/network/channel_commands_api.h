#pragma once
// The slash-command menu of one channel: the bots of its server with their state and their
// commands, as GET /v1/channels/{id}/commands lists them, in the service's order (the menu's).
//
// Main thread. A refused or failed request throws (ApiException or the client's error); a value of
// the wrong JSON type throws ReplyFormatError (bot_command_records.h); unusable entries are dropped.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "core/network/bot_command_records.h"
#include "core/values/bot_command.h"

namespace ravok::network {

class ChannelCommandsApi {
 public:
  explicit ChannelCommandsApi(ApiClient& api) : api_(api) {}

  QCoro::Task<QList<CommandBot>> menu(QString channelId);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
