#pragma once
// The notification level of a server or a channel, which decides which of its messages notify:
// the choices offered per scope, the level as read (a channel that follows its server reads as
// "Default", whatever the server's own level), and picking one, from three places: the bell of a
// channel's header (a 240-wide popover on desktop windows, the submenu sheet on compact ones), a
// channel's actions and a server's menu (a menu entry whose submenu fills in once the level is
// read). The service keeps the levels; nothing is stored here. A failed write shows "Couldn't
// save. Try again." while the screen that asked is still there; a pick of the level already set
// is written too; dismissing writes nothing.
//
// Main thread. Labels are plain text.

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/server_invite_api.h"
#include "features/servers/servers_env.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::servers {

enum class NotificationLevelScope { server, channel };

struct NotificationLevelChoice {
  QString key;  // "inherit", "every", "mentions", "never": controls are keyed "level-" + key
  network::NotificationLevel level = network::NotificationLevel::everyMessage;
  QString label;
  QString detail;  // empty: none
  bool operator==(const NotificationLevelChoice&) const = default;
};

// The channel scope's four ("Default" first), the server scope's three.
QList<NotificationLevelChoice> notificationLevelChoices(const l10n::AppLocalizations& texts,
                                                        NotificationLevelScope scope);

// Where levels are read and written.
class NotificationLevels {
 public:
  virtual ~NotificationLevels() = default;
  virtual QCoro::Task<network::NotificationLevelState> read(NotificationLevelScope scope, QString id) = 0;
  virtual QCoro::Task<void> write(NotificationLevelScope scope, QString id, network::NotificationLevel level) = 0;
};

class ServiceNotificationLevels final : public NotificationLevels {
 public:
  explicit ServiceNotificationLevels(network::NotificationLevelApi& api) : api_(api) {}
  QCoro::Task<network::NotificationLevelState> read(NotificationLevelScope scope, QString id) override;
  QCoro::Task<void> write(NotificationLevelScope scope, QString id, network::NotificationLevel level) override;

 private:
  network::NotificationLevelApi& api_;
};

// A server's level as read; a channel's, or `inherit` when it follows its server. Errors reach
// the caller.
QCoro::Task<network::NotificationLevel> currentLevel(NotificationLevels& levels, NotificationLevelScope scope,
                                                     QString id);
// True when written; false on any failure.
QCoro::Task<bool> writeLevel(NotificationLevels& levels, QString id, network::NotificationLevel level,
                             NotificationLevelScope scope);

struct LevelPorts {
  ServersEnv env;
  NotificationLevels& levels;
};

// A menu entry labelled `label` with the notifications glyph, whose submenu lists the scope's
// levels: unticked at once, ticked when the level has been read (a failed read leaves them so).
// A chosen row writes its level. Toasts go only while `context` lives.
design::RowAction notificationLevelAction(LevelPorts ports, QPointer<QObject> context, QString id, QString label,
                                          NotificationLevelScope scope);

// The level picker of one channel, opened at `trigger`: the popover "Notifications for " + title
// on desktop windows, the submenu sheet elsewhere. Ends when it has closed (and a pick is written).
QCoro::Task<void> showNotificationLevel(LevelPorts ports, QPointer<QQuickItem> trigger, QString channelId,
                                        QString title);

}  // namespace ravok::servers
