#pragma once
// What the wide home shell shows in its panes while the router's location stays "/home" or
// "/servers": each mounted ShownInContentPane records (kind, id) under its own entry, and the
// notifiers ask whether a conversation or a channel is on screen. Two panes showing the same thing
// keep two entries; it counts as shown until both have gone.
//
// Main thread only. Listeners hear of every pane that comes, changes or goes; recording an equal
// pair again tells nobody.

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QQuickItem>
#include <QString>

#include "core/base/qml_singleton.h"

namespace ravok::navigation {

enum class PaneKind { conversation, channel };

class ContentPanes final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  bool showsConversation(const QString& conversationId) const { return shows(PaneKind::conversation, conversationId); }
  bool showsChannel(const QString& channelId) const { return shows(PaneKind::channel, channelId); }

  // Sets the entry of `pane`; tells the listeners when the pair changed.
  void record(const void* pane, PaneKind kind, const QString& id);
  // Removes the entry of `pane`; tells the listeners when there was one.
  void remove(const void* pane);

 signals:
  void changed();

 private:
  bool shows(PaneKind kind, const QString& id) const;

  QHash<const void*, std::pair<PaneKind, QString>> panes_;
};

// The view a pane puts around its content: records what it shows while it is in the scene. Its
// registry is the one the app provides (QmlSingleton<ContentPanes>), unless given one.
class ShownInContentPane : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString paneId READ paneId WRITE setPaneId NOTIFY paneIdChanged)
  Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)

 public:
  enum Kind { Conversation, Channel };
  Q_ENUM(Kind)

  explicit ShownInContentPane(QQuickItem* parent = nullptr);
  ~ShownInContentPane() override;

  QString paneId() const { return paneId_; }
  void setPaneId(const QString& id);
  Kind kind() const { return kind_; }
  void setKind(Kind kind);

  void setRegistry(ContentPanes* registry) { registry_ = registry; }

 signals:
  void paneIdChanged();
  void kindChanged();

 protected:
  void componentComplete() override;

 private:
  void update();
  ContentPanes* registry() const;

  QString paneId_;
  Kind kind_ = Conversation;
  bool complete_ = false;
  QPointer<ContentPanes> registry_;
};

}  // namespace ravok::navigation
