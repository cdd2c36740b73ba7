#pragma once
// A bot's slash command as the channel's slash menu offers it and the command form fills it in:
// the bot that answers (with its state and commands as the channel's menu lists them), the
// command's name and its blanks in order. Kept here because the composer's command draft and the
// bot screens both read them. Pure values; any thread.

#include <QList>
#include <QString>
#include <QStringList>

namespace ravok {

enum class BlankKind { text, wholeNumber, number, yesNo, member, channel, role, choice };

struct CommandBlank {
  QString name;
  QString description;
  BlankKind kind = BlankKind::text;
  bool required = false;
  QStringList choices;  // for choice blanks
  bool operator==(const CommandBlank&) const = default;
};

struct BotCommand {
  QString name;
  QList<CommandBlank> blanks;
  bool operator==(const BotCommand&) const = default;
};

enum class CommandBotState { connected, offline, switchedOff };

// A bot of a channel's command menu.
struct CommandBot {
  CommandBot() = default;
  CommandBot(QString id, QString shownName) : userId(std::move(id)), name(std::move(shownName)) {}

  QString userId;  // sent as the bot id
  QString name;    // the display name, else the username, else the short user label
  QString username;
  QString displayName;
  CommandBotState state = CommandBotState::connected;
  QList<BotCommand> commands;
  bool operator==(const CommandBot&) const = default;
};

}  // namespace ravok
