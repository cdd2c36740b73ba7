#include "core/network/channel_commands_api.h"

#include <QJsonArray>
#include <QJsonObject>

#include "core/network/resource_support.h"

namespace ravok::network {

QCoro::Task<QList<CommandBot>> ChannelCommandsApi::menu(QString channelId) {
  const ApiReply reply =
      co_await api_.call("GET", QStringLiteral("/v1/channels/") + seg(channelId) + QStringLiteral("/commands"));
  // A missing body, or "bots" that is not a list, is an empty menu.
  const QJsonValue data = reply.data();
  QList<CommandBot> bots;
  if (!data.isObject()) co_return bots;
  const QJsonValue list = data.toObject().value(QLatin1String("bots"));
  if (!list.isArray()) co_return bots;
  for (const QJsonValue& entry : list.toArray()) {
    if (std::optional<CommandBot> bot = commandBotFrom(entry)) bots.append(*bot);
  }
  co_return bots;
}

}  // namespace ravok::network
