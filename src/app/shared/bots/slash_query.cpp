/*
 * Parses the composer's text into a slash query and filters the bots' commands by it, without
 * keeping any state. activeSlashQuery makes the query, slashMenuGroups applies it, and
 * pickedByTyping builds on those groups to find a command that needs no menu.
 */
#include "shared/bots/slash_query.h"

#include <QStringView>

#include "shared/text/text_helpers.h"

namespace ravok::bots {

bool anyWordBegins(const QString& folded, const QString& q) {
  qsizetype start = 0;
  // i runs one past the last character so that the final word is tested too: "ann bot" yields the
  // words at 0 to 3 and 4 to 7. Two spaces in a row yield an empty word, which only an empty q
  // would match.
  for (qsizetype i = 0; i <= folded.size(); ++i) {
    if (i == folded.size() || folded.at(i).isSpace()) {
      if (QStringView(folded).mid(start, i - start).startsWith(q)) return true;
      start = i + 1;
    }
  }
  return false;
}

std::optional<SlashQuery> activeSlashQuery(const QString& text) {
  if (!text.startsWith(QLatin1Char('/'))) return std::nullopt;
  SlashQuery query;
  qsizetype space = -1;
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (text.at(i).isSpace()) {
      space = i;
      break;
    }
  }
  if (space < 0) {
    query.word = text.mid(1);
    return query;
  }
  // For "/ban  joe" the space is at 4, so the word is mid(1, 3), "ban"; the loop below moves rest
  // from 5 to 6, which leaves "joe".
  query.word = text.mid(1, space - 1);
  query.complete = true;
  qsizetype rest = space + 1;
  while (rest < text.size() && text.at(rest).isSpace()) ++rest;
  query.rest = text.mid(rest);
  return query;
}

QList<SlashMenuGroup> slashMenuGroups(const QList<CommandBot>& bots, const SlashQuery& query) {
  const QString q = text::foldForSearch(query.word);
  QList<SlashMenuGroup> groups;
  for (const CommandBot& bot : bots) {
    bool botMatches = false;
    // Once the word is complete a bot's names no longer count, only exact command names.
    if (!query.complete) {
      botMatches = q.isEmpty() || text::foldForSearch(bot.username).startsWith(q) ||
                   anyWordBegins(text::foldForSearch(bot.displayName), q);
    }
    // A bot matched by its names keeps its own (shared) list; otherwise each name is tried.
    QList<BotCommand> kept = botMatches ? bot.commands : QList<BotCommand>();
    if (!botMatches) {
      for (const BotCommand& command : bot.commands) {
        if (query.complete ? command.name == q : command.name.startsWith(q)) kept.append(command);
      }
    }
    if (!kept.isEmpty()) groups.append(SlashMenuGroup{bot, kept});
  }
  return groups;
}

std::optional<std::pair<CommandBot, BotCommand>> pickedByTyping(const QList<CommandBot>& bots,
                                                                const SlashQuery& query) {
  if (!query.complete) return std::nullopt;
  const QList<SlashMenuGroup> groups = slashMenuGroups(bots, query);
  // Two bots that declare the same command make two groups, so typing alone does not choose
  // between them.
  if (groups.size() != 1 || groups.first().commands.size() != 1) return std::nullopt;
  return std::pair{groups.first().bot, groups.first().commands.first()};
}

}  // namespace ravok::bots
