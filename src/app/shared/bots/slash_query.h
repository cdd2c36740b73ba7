#pragma once
// The slash menu's pure rules: parsing the composer's text into a query, matching and grouping the
// channel's bot commands by it, and the pick a fully typed command makes by itself. The typed word
// is folded for search (lower case, İ and ı as i); command names are compared as the bot declared
// them. Pure; any thread.

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "core/values/bot_command.h"

namespace ravok::bots {

// Whether a word of `text`, split at every single white-space character, begins with `q`.
bool anyWordBegins(const QString& text, const QString& q);

struct SlashQuery {
  QString word;           // between the leading "/" and the first white space, as typed
  bool complete = false;  // a white-space character follows the word
  QString rest;           // after that white space, leading white space removed
  bool operator==(const SlashQuery&) const = default;
  // The word, after "=" once complete: the highlight and the dismissal hold per key.
  QString key() const { return complete ? QLatin1Char('=') + word : word; }
};

// None unless the text's very first character is "/".
std::optional<SlashQuery> activeSlashQuery(const QString& text);

struct SlashMenuGroup {
  CommandBot bot;
  QList<BotCommand> commands;  // the matching ones, in the bot's order; never empty
  bool operator==(const SlashMenuGroup&) const = default;
};

// A complete query keeps commands named exactly the folded word; otherwise a command matches when
// the word is empty, begins the bot's folded username or a word of its folded display name (all
// of that bot's commands), or begins the command's name.
QList<SlashMenuGroup> slashMenuGroups(const QList<CommandBot>& bots, const SlashQuery& query);

// For a complete query matching exactly one command of one bot: that pair.
std::optional<std::pair<CommandBot, BotCommand>> pickedByTyping(const QList<CommandBot>& bots, const SlashQuery& query);

}  // namespace ravok::bots
