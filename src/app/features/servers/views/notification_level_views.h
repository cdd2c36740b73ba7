#pragma once
// The view models of a channel's notification bell and of the level popover's body. The body
// reads the channel's level when it opens ("Loading…", then the choices with the current one
// ticked and focused, or the retry row after a failed read); a pick closes the popover with that
// level, which the opener writes. The bell is marked while its picker is open, and a press
// meanwhile opens nothing more.
//
// Main thread. A read that ends after the body closed changes nothing. The choices' labels follow
// the language.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <optional>

#include "features/servers/notification_levels.h"

namespace ravok::servers {

class NotificationLevelBodyModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The level picker makes its body")
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  // Each: {key, title, subtitle, selected, level}.
  Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)

 public:
  // Starts reading at once.
  NotificationLevelBodyModel(NotificationLevels& levels, QString channelId, l10n::Translations& translations,
                             QObject* parent = nullptr);

  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  QVariantList choices() const;

  // Reads the level again (the retry row).
  Q_INVOKABLE void load();
  // The level the choice keyed `key` stands for, as the popover's answer; -1 for none.
  Q_INVOKABLE int levelOf(const QString& key) const;

 signals:
  void changed();

 private:
  NotificationLevels& levels_;
  QString channelId_;
  l10n::Translations& translations_;
  bool loading_ = true;
  bool failed_ = false;
  std::optional<network::NotificationLevel> current_;
  int reads_ = 0;
};

class NotificationBellModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A channel header makes its bell")
  Q_PROPERTY(bool open READ open NOTIFY openChanged)

 public:
  // `title` is the channel as shown: "#" and its name.
  NotificationBellModel(LevelPorts ports, QString channelId, QString title, QObject* parent = nullptr);

  bool open() const { return open_; }
  const QString& channelId() const { return channelId_; }
  // Another channel for the presses that follow (a workspace keeps one bell).
  void setChannel(QString channelId, QString title) {
    channelId_ = std::move(channelId);
    title_ = std::move(title);
  }
  // Opens the level picker at `trigger`, unless it is open already.
  Q_INVOKABLE void press(QQuickItem* trigger);

 signals:
  void openChanged();

 private:
  LevelPorts ports_;
  QString channelId_;
  QString title_;
  bool open_ = false;
};

}  // namespace ravok::servers
