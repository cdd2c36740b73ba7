#pragma once
// The bots' words wherever commands and their answers show: a command's blanks in short, the kind
// of a blank, an asker line, a bot card's lines and a private answer's used-command line. Texts
// come from the table given, so the same function serves a view and a test in either language.
// Names, descriptions and answers come from bot programs: callers show them as plain text.
// Pure; main thread (the tables are).

#include <QString>
#include <QStringList>

#include "core/values/bot_command.h"
#include "l10n/app_localizations.h"

namespace ravok::bots {

// The blanks' names in order, joined by one blank, each optional one in square brackets
// ("user [reason]"); empty for a command without blanks.
QString blanksInShort(const BotCommand& command);

// "whole number" / "tam sayı" and the like.
QString blankKindWord(const l10n::AppLocalizations& texts, BlankKind kind);

// "Waiting for Dice… /roll", "Dice is thinking…" and the error lines.
QString askerLineText(const l10n::AppLocalizations& texts, const AskerLine& line);

// What a bot's user card says of it: deleted, reads all or sees only its commands, then switched off.
struct BotCardFacts {
  bool deleted = false;
  bool readAll = false;
  bool switchedOff = false;
};
QStringList botCardLines(const l10n::AppLocalizations& texts, const BotCardFacts& bot);

// "Ada used /roll" / "Ada, /roll komutunu kullandı".
QString usedCommandLine(const l10n::AppLocalizations& texts, const QString& askerName, const QString& command);

// "offline" / "switched off" after a bot's heading in the slash menu; empty while connected.
QString botStateWord(const l10n::AppLocalizations& texts, CommandBotState state);

}  // namespace ravok::bots
