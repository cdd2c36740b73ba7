/*
 * Gives QML the bots' texts and two list models. The text methods look up the table for the locale
 * on every call, so they keep no language state, and they turn QML's plain ints into enums before
 * handing over to the functions in bot_texts. The asker lines model is filled from outside through
 * `setLines`. The foot model follows a commands cubit by itself: it starts the cubit's load,
 * copies what it needs from each state and closes the cubit when destroyed.
 */
#include "shared/bots/bot_views.h"

#include "core/base/task.h"
#include "l10n/app_localizations.h"
#include "shared/bots/bot_texts.h"

namespace ravok::bots {

namespace {

l10n::AppLocalizations textsFor(const QString& locale) {
  // `lookup` throws for an unsupported language, so the check comes first: "tr_TR" gets the
  // Turkish table, "de" the English one.
  return l10n::AppLocalizations::lookup(l10n::isSupported(locale) ? locale : QStringLiteral("en"));
}

}  // namespace

QString BotWords::askerLine(int state, const QString& botName, const QString& command, const QString& locale) const {
  // The first three fields stay empty because `askerLineText` reads only the bot name, the command
  // and the state.
  return askerLineText(textsFor(locale), AskerLine{{}, {}, {}, botName, command, AskerLineState(state)});
}

QString BotWords::blankLabel(const QString& name, int kind, bool required, const QString& locale) const {
  const l10n::AppLocalizations texts = textsFor(locale);
  QString label = name + QStringLiteral(" · ") + blankKindWord(texts, BlankKind(kind));
  // No separator is added here, so the table's text has to begin with its own.
  if (!required) label += texts.text("botBlankOptional");
  return label;
}

QString BotWords::moreButton(const QString& names, const QString& locale) const {
  return textsFor(locale).text("botFormMore") + names;
}

QString BotWords::botState(int state, const QString& locale) const {
  return botStateWord(textsFor(locale), CommandBotState(state));
}

QString BotWords::usedCommand(const QString& askerName, const QString& command, const QString& locale) const {
  return usedCommandLine(textsFor(locale), askerName, command);
}

QString BotWords::allCommands(int count, const QString& locale) const {
  // The number fills "%1" of one fixed text; the plural forms behind `count` are not used.
  return textsFor(locale).text("botAllCommands").arg(count);
}

QStringList BotWords::cardLines(bool deleted, bool readAll, bool switchedOff, const QString& locale) const {
  return botCardLines(textsFor(locale), BotCardFacts{deleted, readAll, switchedOff});
}

QString BotWords::commandLine(const QString& name, const QString& description, const QColor& ink,
                              const QColor& soft) const {
  // The token, two blanks, the description (nothing after the blanks when it is empty).
  return QStringLiteral(
             "<span style=\"color:%1;font-weight:500\">/%2</span>&nbsp;&nbsp;<span style=\"color:%3\">%4</span>")
      .arg(ink.name(QColor::HexRgb), name.toHtmlEscaped(), soft.name(QColor::HexRgb), description.toHtmlEscaped());
}

QString BotWords::formHeader(const QString& command, const QString& botName) const {
  return QLatin1Char('/') + command + QStringLiteral(" · ") + botName;
}

void AskerLinesModel::setLines(const QList<AskerLine>& lines) {
  // Setting equal lines again causes no reset, so the view keeps its delegates.
  if (lines == lines_) return;
  beginResetModel();
  lines_ = lines;
  endResetModel();
}

int AskerLinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }

QVariant AskerLinesModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const AskerLine& line = lines_[index.row()];
  switch (role) {
    case ClientCmdIdRole:
      return line.clientCmdId;
    case StateRole:
      // Sent as an int, the form in which `askerLine` and `isFailed` take it back from QML.
      return int(line.state);
    case BotNameRole:
      return line.botName;
    case CommandRole:
      return line.command;
    default:
      return {};
  }
}

QHash<int, QByteArray> AskerLinesModel::roleNames() const {
  return {
      {ClientCmdIdRole, "clientCmdId"}, {StateRole, "lineState"}, {BotNameRole, "botName"}, {CommandRole, "command"}};
}

BotCommandsFootModel::BotCommandsFootModel(BotCommandsCubit* commands, QObject* parent)
    : QAbstractListModel(parent), holder_(commands) {
  // Without a holder the model stays empty and `shown` stays false.
  if (!holder_) return;
  connect(holder_, &BotCommandsCubit::stateChanged, this, &BotCommandsFootModel::follow);
  // The signal reports only later changes, so the current state is copied once by hand. This and
  // the connection come before the load so that no state it sets is missed.
  follow();
  runDetached(QStringLiteral("BotCommandsFoot.load"), holder_->load());
}

BotCommandsFootModel::~BotCommandsFootModel() {
  // Closing keeps a load that is still running from emitting later. The pointer is null if the
  // holder was destroyed first.
  if (holder_) holder_->close();
}

// Runs only from the constructor after its null check or on the holder's own signal, so `holder_`
// is set here.
void BotCommandsFootModel::follow() {
  const BotCommandsState& state = holder_->state();
  beginResetModel();
  // `mid` copes with shorter lists: three commands give three rows.
  commands_ = state.commands.mid(0, 5);
  endResetModel();
  // The count is the bot's total, not the number of rows: with 3 commands listed out of 8 there
  // are 3 rows, and `allShown` is true because 8 is more than 5.
  count_ = int(state.count());
  emit changed();
}

int BotCommandsFootModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(commands_.size());
}

QVariant BotCommandsFootModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const BotCommand& command = commands_[index.row()];
  if (role == NameRole) return command.name;
  if (role == DescriptionRole) return command.description;
  return {};
}

QHash<int, QByteArray> BotCommandsFootModel::roleNames() const {
  return {{NameRole, "name"}, {DescriptionRole, "description"}};
}

}  // namespace ravok::bots
