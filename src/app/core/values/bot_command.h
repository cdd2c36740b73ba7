#pragma once
// A bot's slash command as the channel's slash menu offers it and the command form fills it in:
// the bot that answers (with its state and commands as the channel's menu lists them), the
// command's name and its blanks in order. Kept here because the composer's command draft and the
// bot screens both read them; core/network reads them from the service's replies. Pure values; any
// thread.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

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
  BotCommand() = default;
  BotCommand(QString commandName, QList<CommandBlank> commandBlanks = {}, QString text = {},
             std::optional<QString> needs = std::nullopt)
      : name(std::move(commandName)),
        blanks(std::move(commandBlanks)),
        description(std::move(text)),
        permission(std::move(needs)) {}

  QString name;  // exactly as the bot declared it
  QList<CommandBlank> blanks;
  QString description;
  // The wire name of the server permission the command needs (one of the fifteen), or none.
  std::optional<QString> permission;
  bool operator==(const BotCommand&) const = default;

  // "/" and the name.
  QString token() const { return QLatin1Char('/') + name; }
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

// How a sent command fares, as its asker line shows it; the last three are the error states.
enum class AskerLineState { waiting, thinking, noAnswer, offline, switchedOff };
// noAnswer, offline and switchedOff: the line keeps no deadline and offers Dismiss.
inline bool isFinal(AskerLineState state) {
  return state == AskerLineState::noAnswer || state == AskerLineState::offline || state == AskerLineState::switchedOff;
}

// A slash command the user sent that is not answered yet (the channel's state holder keeps them).
struct AskerLine {
  QString clientCmdId;
  std::optional<QString> commandId;  // once the service acknowledged the command
  QString botId;
  QString botName;  // the bot's shown name when the command was sent
  QString command;
  AskerLineState state = AskerLineState::waiting;
  bool operator==(const AskerLine&) const = default;
};

}  // namespace ravok

Q_DECLARE_METATYPE(ravok::CommandBot)
Q_DECLARE_METATYPE(ravok::BotCommand)
