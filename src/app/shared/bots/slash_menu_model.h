#pragma once
// The slash menu as the channel view places it above the composer: the rows of the groups that
// the composer's text matches (a heading per bot, then its commands), the highlighted command row,
// the dismissal by Escape, and the keys (ChannelSlashMenuState). Highlight and dismissal hold per
// query key (slash_query.h): changing the word, or typing or removing the blank after it, brings
// the highlight back to the first row and a dismissed menu back; typing in the rest does not.
//
// Main thread. `picked` fires for Enter, Tab, a click or a tap on a command row; the channel view
// then opens the command form (and clears the composer).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <optional>

#include "shared/bots/slash_query.h"

namespace ravok::bots {

class SlashMenuModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the channel view")
  // Whether anything is drawn (a query, something to show, not dismissed).
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  // The highlighted command row (counted over command rows only); -1 on touch platforms or when
  // nothing is shown.
  Q_PROPERTY(int highlighted READ highlighted NOTIFY changed)
  // Model row of the highlighted command, for scrolling it into view; -1 when none.
  Q_PROPERTY(int highlightedRow READ highlightedRow NOTIFY changed)
  Q_PROPERTY(bool touch READ touch CONSTANT)

 public:
  enum Role {
    HeadingRole = Qt::UserRole + 1,  // a bot heading, not a command row
    BotIdRole,
    BotNameRole,
    BotStateRole,  // CommandBotState as an int
    NameRole,      // the command's name
    BlanksRole,    // blanksInShort
    DescriptionRole,
    CommandRowRole,  // the command row's number; -1 for a heading
    HighlightedRole,
  };

  // `enterSends`: the Enter-sends platforms (Windows, macOS, Linux), where keys and hover work.
  explicit SlashMenuModel(bool enterSends = true, QObject* parent = nullptr);

  void setBots(QList<CommandBot> bots);
  // Every change of the composer's text.
  void setText(const QString& text);

  bool shown() const { return !groups_.isEmpty(); }
  int highlighted() const;
  int highlightedRow() const;
  bool touch() const { return !enterSends_; }
  const QList<SlashMenuGroup>& groups() const { return groups_; }

  // A key event offered by the composer before it handles it; true when the menu took it.
  bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool pressed = true);
  Q_INVOKABLE bool handleKeyEvent(int key, int modifiers) {
    return handleKey(key, Qt::KeyboardModifiers(modifiers), true);
  }
  // The pointer entered a command row (Enter-sends platforms only).
  Q_INVOKABLE void hover(int commandRow);
  Q_INVOKABLE void pick(int commandRow);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void changed();
  void picked(const ravok::CommandBot& bot, const ravok::BotCommand& command);

 private:
  struct Row {
    int group = 0;
    int command = -1;  // -1: the group's heading
    int commandRow = -1;
  };
  int count() const;
  void rebuild();
  void move(int commandRow);

  bool enterSends_;
  QList<CommandBot> bots_;
  std::optional<SlashQuery> query_;
  QList<SlashMenuGroup> groups_;
  QList<Row> rows_;
  std::optional<QString> highlightKey_;
  int highlightIndex_ = 0;
  std::optional<QString> dismissedKey_;
};

}  // namespace ravok::bots
