/*
 * Builds the bots' lines by picking a text id from a state or kind and filling in names. Each
 * function depends only on its arguments, and the table passed in decides the language. The
 * switches have no default case, so a compiler can warn when an enum gains a value; the empty
 * return after them catches numbers outside the enum, which can arrive because BotWords casts
 * plain ints from QML.
 */
#include "shared/bots/bot_texts.h"

namespace ravok::bots {

QString blanksInShort(const BotCommand& command) {
  QStringList parts;
  for (const CommandBlank& blank : command.blanks) {
    // A required "user" and an optional "reason" give "user [reason]".
    parts << (blank.required ? blank.name : QLatin1Char('[') + blank.name + QLatin1Char(']'));
  }
  return parts.join(QLatin1Char(' '));
}

QString blankKindWord(const l10n::AppLocalizations& texts, BlankKind kind) {
  switch (kind) {
    case BlankKind::text:
      return texts.text("botBlankKindText");
    case BlankKind::wholeNumber:
      return texts.text("botBlankKindWholeNumber");
    case BlankKind::number:
      return texts.text("botBlankKindNumber");
    case BlankKind::yesNo:
      return texts.text("botBlankKindYesNo");
    case BlankKind::member:
      return texts.text("botBlankKindMember");
    case BlankKind::channel:
      return texts.text("botBlankKindChannel");
    case BlankKind::role:
      return texts.text("botBlankKindRole");
    case BlankKind::choice:
      return texts.text("botBlankKindChoice");
  }
  return {};
}

QString askerLineText(const l10n::AppLocalizations& texts, const AskerLine& line) {
  switch (line.state) {
    case AskerLineState::waiting:
      // Both values go into one `arg` call, which fills the places in a single pass. With chained
      // calls, a bot name containing "%2" would have the command put inside it.
      return texts.text("botAskerWaiting").arg(line.botName, line.command);
    case AskerLineState::thinking:
      return texts.text("botAskerThinking").arg(line.botName);
    case AskerLineState::noAnswer:
      return texts.text("botAskerNoAnswer").arg(line.botName);
    case AskerLineState::offline:
      return texts.text("botAskerOffline").arg(line.botName);
    case AskerLineState::switchedOff:
      return texts.text("botAskerSwitchedOff").arg(line.botName);
  }
  return {};
}

QStringList botCardLines(const l10n::AppLocalizations& texts, const BotCardFacts& bot) {
  // Deletion hides the other facts: a deleted bot gets this one line even if it is also switched
  // off.
  if (bot.deleted) return {texts.text("botCardDeleted")};
  // Exactly one of the two reading lines always comes first, so a bot that is not deleted has one
  // or two lines.
  QStringList lines{texts.text(bot.readAll ? "botCardReadsAll" : "botCardSeesCommands")};
  if (bot.switchedOff) lines << texts.text("botCardSwitchedOff");
  return lines;
}

QString usedCommandLine(const l10n::AppLocalizations& texts, const QString& askerName, const QString& command) {
  // One call again, so a "%2" in the asker's name stays as it is.
  return texts.text("botUsedCommand").arg(askerName, command);
}

QString botStateWord(const l10n::AppLocalizations& texts, CommandBotState state) {
  switch (state) {
    // Connected is the normal state and adds no word to the heading.
    case CommandBotState::connected:
      return {};
    case CommandBotState::offline:
      return texts.text("botStateOffline");
    case CommandBotState::switchedOff:
      return texts.text("botStateSwitchedOff");
  }
  return {};
}

}  // namespace ravok::bots
