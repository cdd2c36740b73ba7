#include "core/network/channel_commands_api.h"

#include "core/identity/user_label.h"
#include "core/network/resource_support.h"

namespace ravok::network {

namespace {

BlankKind blankKindOf(const QString& word) {
  static const QList<std::pair<QString, BlankKind>> kinds{{QStringLiteral("whole_number"), BlankKind::wholeNumber},
                                                          {QStringLiteral("number"), BlankKind::number},
                                                          {QStringLiteral("yes_no"), BlankKind::yesNo},
                                                          {QStringLiteral("member"), BlankKind::member},
                                                          {QStringLiteral("channel"), BlankKind::channel},
                                                          {QStringLiteral("role"), BlankKind::role},
                                                          {QStringLiteral("choice"), BlankKind::choice}};
  for (const auto& [name, kind] : kinds) {
    if (name == word) return kind;
  }
  return BlankKind::text;
}

std::optional<BotCommand> commandFrom(const QJsonValue& value) {
  const QJsonObject o = value.toObject();
  const QString name = json::looseText(o, QStringLiteral("name")).value_or(QString());
  if (name.isEmpty()) return std::nullopt;
  BotCommand command{name, {}};
  for (const QJsonValue& b : o.value(QStringLiteral("blanks")).toArray()) {
    const QJsonObject blank = b.toObject();
    const QString blankName = json::looseText(blank, QStringLiteral("name")).value_or(QString());
    if (blankName.isEmpty()) continue;
    command.blanks.append(CommandBlank{blankName,
                                       json::looseText(blank, QStringLiteral("description")).value_or(QString()),
                                       blankKindOf(json::looseText(blank, QStringLiteral("kind")).value_or(QString())),
                                       json::flag(blank, QStringLiteral("required")),
                                       json::textList(blank.value(QStringLiteral("choices"))).value_or(QStringList())});
  }
  return command;
}

}  // namespace

std::optional<CommandBot> commandBotFrom(const QJsonObject& o) {
  const QString userId = json::looseText(o, QStringLiteral("user_id")).value_or(QString());
  if (userId.isEmpty()) return std::nullopt;
  CommandBot bot;
  bot.userId = userId;
  bot.username = json::looseText(o, QStringLiteral("username")).value_or(QString());
  bot.displayName = json::looseText(o, QStringLiteral("display_name")).value_or(QString());
  bot.name = identity::resolveUserName(bot.displayName, userId, bot.username);
  const QString state = json::looseText(o, QStringLiteral("state")).value_or(QString());
  bot.state = state == QLatin1String("offline")        ? CommandBotState::offline
              : state == QLatin1String("switched_off") ? CommandBotState::switchedOff
                                                       : CommandBotState::connected;
  for (const QJsonValue& c : o.value(QStringLiteral("commands")).toArray()) {
    if (std::optional<BotCommand> command = commandFrom(c)) bot.commands.append(*command);
  }
  if (bot.commands.isEmpty()) return std::nullopt;
  return bot;
}

QCoro::Task<QList<CommandBot>> ChannelCommandsApi::menu(QString channelId) {
  const ApiReply reply =
      co_await api_.call("GET", QStringLiteral("/v1/channels/") + seg(channelId) + QStringLiteral("/commands"));
  QList<CommandBot> bots;
  for (const QJsonValue& entry : replyObject(reply).value(QStringLiteral("bots")).toArray()) {
    if (std::optional<CommandBot> bot = commandBotFrom(entry.toObject())) bots.append(*bot);
  }
  co_return bots;
}

}  // namespace ravok::network
