/*
 * Reads command records from JSON in three nested levels: a bot holds commands, and a command
 * holds blanks. Each level has a reader for one element that returns none to drop it, and listFrom
 * applies such a reader to a whole list. Within a reader, the checks that drop an entry run before
 * the typed reads that may throw, and that order decides whether a bad record vanishes or fails
 * the reply. The kind table serves both directions between BlankKind and its wire name.
 */
#include "core/network/bot_command_records.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <array>

#include "core/base/json_read.h"
#include "core/identity/user_label.h"
#include "core/network/server_permissions.h"

namespace ravok::network {

namespace {

// Single source for both directions, parseBlankKind and blankKindWire. A new kind needs a row here
// and a larger array size; without the row it is dropped on reading and written as "text".
constexpr std::array<std::pair<BlankKind, const char*>, 8> kKinds{{{BlankKind::text, "text"},
                                                                   {BlankKind::wholeNumber, "whole_number"},
                                                                   {BlankKind::number, "number"},
                                                                   {BlankKind::yesNo, "yes_no"},
                                                                   {BlankKind::member, "member"},
                                                                   {BlankKind::channel, "channel"},
                                                                   {BlankKind::role, "role"},
                                                                   {BlankKind::choice, "choice"}}};

// A name of at least one character, else none (the entry is dropped).
std::optional<QString> nameOf(const QJsonObject& o) {
  const QJsonValue v = o.value(QLatin1String("name"));
  if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

// Keeps what read returns and skips its empty results. An exception from read is not caught, so
// one wrongly typed member discards the elements already collected too.
template <typename T>
QList<T> listFrom(const QJsonValue& value, std::optional<T> (*read)(const QJsonValue&)) {
  QList<T> out;
  if (!value.isArray()) return out;
  for (const QJsonValue& element : value.toArray()) {
    if (std::optional<T> item = read(element)) out.append(std::move(*item));
  }
  return out;
}

}  // namespace

// The comparison is exact, including case: "number" is found, "Number" is not.
std::optional<BlankKind> parseBlankKind(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  // Built once, on first use, from the member list.
  static const QHash<QString, BlankKind> byWire = [] {
    QHash<QString, BlankKind> table;
    for (const auto& [kind, wire] : kKinds) table.insert(QString::fromLatin1(wire), kind);
    return table;
  }();
  const auto found = byWire.constFind(value.toString());
  if (found == byWire.constEnd()) return std::nullopt;
  return *found;
}

// The last return is reached only by a value without a row in the table.
QString blankKindWire(BlankKind kind) {
  for (const auto& [k, wire] : kKinds) {
    if (k == kind) return QString::fromLatin1(wire);
  }
  return QStringLiteral("text");
}

// Name and kind are settled before the other members are looked at. An entry with an empty name
// and a numeric "description" is dropped quietly, while the same entry with a name fails the read.
std::optional<CommandBlank> commandBlankFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const std::optional<QString> name = nameOf(o);
  if (!name) return std::nullopt;
  const QJsonValue kindValue = o.value(QLatin1String("kind"));
  BlankKind kind = BlankKind::text;
  // A missing kind and an unknown kind differ: without "kind" the blank is a text, but "kind" set
  // to "date" or to 5 drops the blank.
  if (!kindValue.isUndefined() && !kindValue.isNull()) {
    const std::optional<BlankKind> parsed = parseBlankKind(kindValue);
    if (!parsed) return std::nullopt;
    kind = *parsed;
  }
  CommandBlank blank;
  blank.name = *name;
  blank.kind = kind;
  blank.description = json::optText(o, QStringLiteral("description"), QString());
  blank.required = json::flag(o, QStringLiteral("required"));
  const QJsonValue choices = o.value(QLatin1String("choices"));
  // Choices are read whatever the kind is. Absent or null leaves the list as CommandBlank starts
  // it.
  if (!choices.isUndefined() && !choices.isNull()) {
    if (!choices.isArray()) json::failMember(QStringLiteral("choices"), "a list");
    blank.choices = *json::textList(choices);
  }
  return blank;
}

QList<CommandBlank> commandBlanksFrom(const QJsonValue& value) { return listFrom(value, &commandBlankFrom); }

std::optional<BotCommand> botCommandFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const std::optional<QString> name = nameOf(o);
  if (!name) return std::nullopt;
  BotCommand command;
  command.name = *name;
  command.description = json::optText(o, QStringLiteral("description"), QString());
  const QJsonValue permission = o.value(QLatin1String("permission"));
  // The permission is kept as its wire text, and only if parsePermission knows it. An unknown or
  // wrongly typed one neither drops the command nor fails the read; the member just stays unset.
  if (permission.isString() && parsePermission(permission.toString())) command.permission = permission.toString();
  command.blanks = commandBlanksFrom(o.value(QLatin1String("blanks")));
  return command;
}

QList<BotCommand> botCommandsFrom(const QJsonValue& value) { return listFrom(value, &botCommandFrom); }

std::optional<CommandBot> commandBotFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QJsonValue id = o.value(QLatin1String("user_id"));
  if (!id.isString() || id.toString().isEmpty()) return std::nullopt;
  // Read ahead of the bot's own texts because the result decides whether the bot is kept. A bot
  // whose commands were all dropped goes the same way as one that sent none.
  QList<BotCommand> commands = botCommandsFrom(o.value(QLatin1String("commands")));
  if (commands.isEmpty()) return std::nullopt;
  CommandBot bot;
  bot.userId = id.toString();
  bot.commands = std::move(commands);
  bot.username = json::optText(o, QStringLiteral("username"), QString());
  bot.displayName = json::optText(o, QStringLiteral("display_name"), QString());
  // Type-tested, not kept: the menu draws a bot's face from its user id.
  (void)json::optText(o, QStringLiteral("avatar"));
  const QJsonValue state = o.value(QLatin1String("state"));
  // Only the two exact texts change the state; an absent, unknown or wrongly typed value counts as
  // connected.
  bot.state = state == QJsonValue(QStringLiteral("offline"))        ? CommandBotState::offline
              : state == QJsonValue(QStringLiteral("switched_off")) ? CommandBotState::switchedOff
                                                                    : CommandBotState::connected;
  // Has to follow the reads of display name and username, since the shown name is resolved from
  // both together with the user id.
  bot.name = identity::resolveUserName(bot.displayName, bot.userId, bot.username);
  return bot;
}

}  // namespace ravok::network
