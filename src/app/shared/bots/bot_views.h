#pragma once
// What the bots' QML views read: `BotWords`, the texts they show in the language the view passes
// (Qt.uiLanguage); `AskerLinesModel`, the asker lines of a channel as its state holder keeps them;
// and `BotCommandsFootModel`, the commands section at the foot of a bot's user card.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>

#include "core/values/bot_command.h"
#include "shared/bots/bot_commands_cubit.h"

namespace ravok::bots {

class BotWords : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE QString askerLine(int state, const QString& botName, const QString& command, const QString& locale) const;
  // An asker line's error states (no answer, offline, switched off): an error sign and Dismiss.
  Q_INVOKABLE bool isFailed(int state) const { return isFinal(AskerLineState(state)); }
  // "name · kind", then " · optional" for an optional blank.
  Q_INVOKABLE QString blankLabel(const QString& name, int kind, bool required, const QString& locale) const;
  Q_INVOKABLE QString moreButton(const QString& names, const QString& locale) const;
  Q_INVOKABLE QString botState(int state, const QString& locale) const;
  Q_INVOKABLE QString usedCommand(const QString& askerName, const QString& command, const QString& locale) const;
  Q_INVOKABLE QString allCommands(int count, const QString& locale) const;
  Q_INVOKABLE QStringList cardLines(bool deleted, bool readAll, bool switchedOff, const QString& locale) const;
  // "/name" in `ink` and medium weight, two blanks, the description in `soft`, as styled text
  // with the bot's words escaped.
  Q_INVOKABLE QString commandLine(const QString& name, const QString& description, const QColor& ink,
                                  const QColor& soft) const;
  // "/roll · Dice".
  Q_INVOKABLE QString formHeader(const QString& command, const QString& botName) const;
};

class AskerLinesModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the channel view")

 public:
  enum Role { ClientCmdIdRole = Qt::UserRole + 1, StateRole, BotNameRole, CommandRole };
  using QAbstractListModel::QAbstractListModel;

  void setLines(const QList<AskerLine>& lines);
  const QList<AskerLine>& lines() const { return lines_; }
  // The dismiss of a line (offered in the error states only).
  Q_INVOKABLE void dismiss(const QString& clientCmdId) { emit dismissed(clientCmdId); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void dismissed(const QString& clientCmdId);

 private:
  QList<AskerLine> lines_;
};

// The first five commands as one-line command lines, and the "All N commands" link while the bot
// has more; nothing at all while the list is empty (loading, failed, unavailable, no commands).
class BotCommandsFootModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made with the bot's card")
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool allShown READ allShown NOTIFY changed)

 public:
  enum Role { NameRole = Qt::UserRole + 1, DescriptionRole };
  // Takes the holder (made for the bot when the card appears); loads it once.
  explicit BotCommandsFootModel(BotCommandsCubit* commands, QObject* parent = nullptr);
  ~BotCommandsFootModel() override;

  bool shown() const { return !commands_.isEmpty(); }
  int count() const { return count_; }
  bool allShown() const { return count_ > 5; }
  // The link: the card closes, then the bot's profile opens.
  Q_INVOKABLE void openAll() { emit allRequested(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void changed();
  void allRequested();

 private:
  void follow();

  QPointer<BotCommandsCubit> holder_;
  QList<BotCommand> commands_;
  int count_ = 0;
};

}  // namespace ravok::bots
