/*
 * Turns the composer's text and the channel's bot commands into a flat list for the slash menu.
 * setBots and setText feed rebuild(), which groups the matches and flattens them into rows_, a
 * heading followed by its commands for each group. Two numberings run side by side: model rows
 * count headings, while command rows skip them and are what move, hover and pick take. changed()
 * follows each rebuild and each move that shifts the highlight.
 */
#include "shared/bots/slash_menu_model.h"

#include "shared/bots/bot_texts.h"

namespace ravok::bots {

SlashMenuModel::SlashMenuModel(bool enterSends, QObject* parent)
    : QAbstractListModel(parent), enterSends_(enterSends) {}

void SlashMenuModel::setBots(QList<CommandBot> bots) {
  if (bots == bots_) return;
  bots_ = std::move(bots);
  rebuild();
}

void SlashMenuModel::setText(const QString& text) {
  const std::optional<SlashQuery> query = activeSlashQuery(text);
  // The whole query is compared, so typing after the command word still rebuilds; the highlight
  // survives that because key() leaves the rest out.
  if (query == query_) return;
  query_ = query;
  rebuild();
}

int SlashMenuModel::count() const {
  int n = 0;
  for (const SlashMenuGroup& group : groups_) n += int(group.commands.size());
  return n;
}

int SlashMenuModel::highlighted() const {
  const int rows = count();
  if (!enterSends_ || rows == 0 || !query_) return -1;
  // The stored index belongs to the key it was set under; under another key the first row is
  // highlighted. The clamp covers a list that shrank under the same key: index 4 with 3 rows gives
  // 2.
  if (highlightKey_ != query_->key()) return 0;
  return std::clamp(highlightIndex_, 0, rows - 1);
}

int SlashMenuModel::highlightedRow() const {
  const int n = highlighted();
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    // Headings carry commandRow -1, so without the test on n a missing highlight would match the
    // first heading.
    if (rows_[i].commandRow == n && n >= 0) return int(i);
  }
  return -1;
}

void SlashMenuModel::rebuild() {
  beginResetModel();
  groups_.clear();
  rows_.clear();
  // An unset dismissedKey_ differs from every key, even from the empty key of a lone "/".
  if (query_ && dismissedKey_ != query_->key()) groups_ = slashMenuGroups(bots_, *query_);
  int commandRow = 0;
  for (qsizetype g = 0; g < groups_.size(); ++g) {
    // Groups of 2 and 1 commands give the command rows -1, 0, 1, -1, 2, so model row 4 is command
    // row 2.
    rows_.append(Row{int(g), -1, -1});
    for (qsizetype c = 0; c < groups_[g].commands.size(); ++c) rows_.append(Row{int(g), int(c), commandRow++});
  }
  endResetModel();
  emit changed();
}

void SlashMenuModel::move(int commandRow) {
  if (!query_) return;
  // Read before the key and index change, since highlightedRow() depends on both.
  const int before = highlightedRow();
  highlightKey_ = query_->key();
  highlightIndex_ = commandRow;
  const int after = highlightedRow();
  if (before == after) return;
  if (before >= 0) emit dataChanged(index(before), index(before), {HighlightedRole});
  if (after >= 0) emit dataChanged(index(after), index(after), {HighlightedRole});
  emit changed();
}

bool SlashMenuModel::handleKey(int key, Qt::KeyboardModifiers, bool pressed) {
  if (!pressed || !enterSends_ || !query_) return false;
  const int rows = count();
  // With no rows, as after a dismissal, the keys are left to the composer.
  if (rows == 0) return false;
  const int n = highlighted();
  switch (key) {
    case Qt::Key_Down:
      move((n + 1) % rows);
      return true;
    case Qt::Key_Up:
      // Adding rows keeps the left side from going negative: with 3 rows, Up from 0 gives (0 + 3 -
      // 1) % 3 = 2.
      move((n + rows - 1) % rows);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      pick(n);
      return true;
    case Qt::Key_Escape:
      dismissedKey_ = query_->key();
      rebuild();
      return true;
    default:
      return false;
  }
}

void SlashMenuModel::hover(int commandRow) {
  if (enterSends_ && commandRow >= 0 && commandRow < count()) move(commandRow);
}

void SlashMenuModel::pick(int commandRow) {
  for (const Row& row : rows_) {
    // The test on command skips headings, which a commandRow of -1 would otherwise match.
    if (row.commandRow != commandRow || row.command < 0) continue;
    const SlashMenuGroup& group = groups_[row.group];
    emit picked(group.bot, group.commands[row.command]);
    return;
  }
}

int SlashMenuModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant SlashMenuModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row& row = rows_[index.row()];
  const SlashMenuGroup& group = groups_[row.group];
  // Null marks a heading, for which the command's text roles are empty.
  const BotCommand* command = row.command >= 0 ? &group.commands[row.command] : nullptr;
  switch (role) {
    case HeadingRole:
      return command == nullptr;
    case BotIdRole:
      return group.bot.userId;
    case BotNameRole:
      return group.bot.name;
    case BotStateRole:
      return int(group.bot.state);
    case NameRole:
      return command ? command->name : QString();
    case BlanksRole:
      return command ? blanksInShort(*command) : QString();
    case DescriptionRole:
      return command ? command->description : QString();
    case CommandRowRole:
      return row.commandRow;
    case HighlightedRole:
      return command && row.commandRow == highlighted();
    default:
      return {};
  }
}

QHash<int, QByteArray> SlashMenuModel::roleNames() const {
  return {{HeadingRole, "heading"},
          {BotIdRole, "botId"},
          {BotNameRole, "botName"},
          {BotStateRole, "botState"},
          {NameRole, "name"},
          {BlanksRole, "blanks"},
          {DescriptionRole, "description"},
          {CommandRowRole, "commandRow"},
          {HighlightedRole, "highlighted"}};
}

}  // namespace ravok::bots
