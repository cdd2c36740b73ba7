#pragma once
// Reading the bots' command records, wherever a list of commands arrives: a channel's command menu,
// a bot's profile and the maker's own bot records. Lenient about entries, strict about types: an
// entry that is unusable (not an object, no name, a kind that names no kind, a bot without id or
// commands) is dropped without a trace, while a present value of the wrong JSON type where a text
// or a list is expected fails the whole read with a ReplyFormatError. The type tests apply only to
// entries that pass the checks that drop them. Pure; any thread.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "core/values/bot_command.h"

namespace ravok::network {

// The kind whose wire name equals a text value; none for anything else.
std::optional<BlankKind> parseBlankKind(const QJsonValue& value);
// "text", "whole_number", "number", "yes_no", "member", "channel", "role", "choice".
QString blankKindWire(BlankKind kind);

std::optional<CommandBlank> commandBlankFrom(const QJsonValue& value);
// A value that is not a list gives none; dropped elements are skipped, the rest keep their order.
QList<CommandBlank> commandBlanksFrom(const QJsonValue& value);

std::optional<BotCommand> botCommandFrom(const QJsonValue& value);
QList<BotCommand> botCommandsFrom(const QJsonValue& value);

// A bot of a channel's command menu; none without a user id or without a usable command.
std::optional<CommandBot> commandBotFrom(const QJsonValue& value);

}  // namespace ravok::network
