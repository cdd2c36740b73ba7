/*
 * Reads and writes the notification level of a server or a channel and offers the choice as a
 * submenu or, on a desktop, as a popover for a channel. Both ways read and write through the
 * NotificationLevels port, whose service version picks the server or channel call by scope. The
 * submenu shows unticked rows at once and ticks the current one when the read is done. A failed
 * write is told by a toast only while the object that asked still exists.
 */
#include "features/servers/notification_levels.h"

#include "core/base/task.h"
#include "features/servers/views/notification_level_views.h"

namespace ravok::servers {

using network::NotificationLevel;

QList<NotificationLevelChoice> notificationLevelChoices(const l10n::AppLocalizations& texts,
                                                        NotificationLevelScope scope) {
  QList<NotificationLevelChoice> choices;
  // Only a channel can follow its server's level, so it gets four choices with "inherit" first,
  // and a server gets three.
  if (scope == NotificationLevelScope::channel) {
    choices.append({QStringLiteral("inherit"), NotificationLevel::inherit, texts.text("serverLevelDefault"),
                    texts.text("serverLevelDefaultDetail")});
  }
  choices.append({QStringLiteral("every"), NotificationLevel::everyMessage, texts.text("serverLevelEvery"), {}});
  choices.append({QStringLiteral("mentions"), NotificationLevel::mentionsOnly, texts.text("serverLevelMentions"), {}});
  choices.append({QStringLiteral("never"), NotificationLevel::never, texts.text("serverLevelMute"),
                  texts.text("serverLevelMuteDetail")});
  return choices;
}

// Not a coroutine itself: it returns the service's task directly, as write() does.
QCoro::Task<network::NotificationLevelState> ServiceNotificationLevels::read(NotificationLevelScope scope, QString id) {
  if (scope == NotificationLevelScope::server) return api_.getServerLevel(std::move(id));
  return api_.getChannelLevel(std::move(id));
}

QCoro::Task<void> ServiceNotificationLevels::write(NotificationLevelScope scope, QString id, NotificationLevel level) {
  if (scope == NotificationLevelScope::server) return api_.setServerLevel(std::move(id), level);
  return api_.setChannelLevel(std::move(id), level);
}

// For a channel the inherited flag outranks the level beside it: inherited with mentionsOnly gives
// inherit, so the tick lands on the server default. A failed read throws to the awaiting caller.
// The levels are held by reference and must outlive the task.
QCoro::Task<NotificationLevel> currentLevel(NotificationLevels& levels, NotificationLevelScope scope, QString id) {
  const network::NotificationLevelState state = co_await levels.read(scope, std::move(id));
  if (scope == NotificationLevelScope::channel && state.inherited) co_return NotificationLevel::inherit;
  co_return state.level;
}

QCoro::Task<bool> writeLevel(NotificationLevels& levels, QString id, NotificationLevel level,
                             NotificationLevelScope scope) {
  try {
    co_await levels.write(scope, std::move(id), level);
  } catch (...) {
    // Whatever was thrown becomes false; the callers need only know that the level was not saved.
    co_return false;
  }
  co_return true;
}

namespace {

// Writes the level; the failure toast while the asking screen is there.
QCoro::Task<void> writeOrToast(LevelPorts ports, QPointer<QObject> context, QString id, NotificationLevel level,
                               NotificationLevelScope scope) {
  // The write goes ahead even if the context is gone; the context decides only about the toast.
  const bool written = co_await writeLevel(ports.levels, std::move(id), level, scope);
  if (!written && context) ports.env.toast(ports.env.texts().text("serverLevelSaveFailed"), true);
}

// Without a current level no row is ticked, which is the state shown while the read is under way.
QList<design::RowAction> levelRows(const LevelPorts& ports, const QPointer<QObject>& context, const QString& id,
                                   NotificationLevelScope scope, std::optional<NotificationLevel> current) {
  QList<design::RowAction> rows;
  for (const NotificationLevelChoice& choice : notificationLevelChoices(ports.env.texts(), scope)) {
    design::RowAction row;
    row.label = choice.label;
    row.subtitle = choice.detail;
    row.icon = QStringLiteral("check");
    row.key = QStringLiteral("level-") + choice.key;
    row.checked = current && *current == choice.level;
    // Copied out of the loop's reference, since the callback runs long after the choices are gone.
    const NotificationLevel level = choice.level;
    row.onSelected = [ports, context, id, level, scope] {
      runDetached(QStringLiteral("writing a notification level"), writeOrToast(ports, context, id, level, scope));
    };
    rows.append(row);
  }
  return rows;
}

// Ticks the current level once it has been read; a list gone meanwhile is left alone.
QCoro::Task<void> tickWhenRead(LevelPorts ports, QPointer<QObject> context, QString id, NotificationLevelScope scope,
                               QPointer<design::RowActionList> list) {
  // Only a starting value: a failed read returns before it is used, so it is never shown as the
  // current level.
  NotificationLevel level = NotificationLevel::everyMessage;
  try {
    level = co_await currentLevel(ports.levels, scope, id);
  } catch (...) {
    co_return;  // the rows stay unticked
  }
  // Replaces the whole set of rows with an equal one, now with the tick.
  if (list) list->setActions(levelRows(ports, context, id, scope, level));
}

}  // namespace

design::RowAction notificationLevelAction(LevelPorts ports, QPointer<QObject> context, QString id, QString label,
                                          NotificationLevelScope scope) {
  design::RowAction action;
  action.label = std::move(label);
  action.icon = QStringLiteral("notifications_outlined");
  action.key = scope == NotificationLevelScope::server ? QStringLiteral("server-notifications")
                                                       : QStringLiteral("channel-notifications");
  // The action's copies share one list, which goes with the last of them.
  std::shared_ptr<design::RowActionList> list(new design::RowActionList,
                                              [](design::RowActionList* l) { l->deleteLater(); });
  // Runs on each opening: the rows are reset to unticked, a new read starts, and the list is
  // returned without waiting for it. The callback shares ownership of the list, while the read
  // gets only a guarded pointer, so a slow read does not keep the list alive.
  action.submenu = [ports, context, id, scope, list]() -> design::RowActionList* {
    list->setActions(levelRows(ports, context, id, scope, std::nullopt));
    runDetached(QStringLiteral("reading a notification level"),
                tickWhenRead(ports, context, id, scope, QPointer<design::RowActionList>(list.get())));
    return list.get();
  };
  return action;
}

QCoro::Task<void> showNotificationLevel(LevelPorts ports, QPointer<QQuickItem> trigger, QString channelId,
                                        QString title) {
  const l10n::AppLocalizations texts = ports.env.texts();
  // Off the desktop the same action as in a menu is shown as a sheet; its rows write the level
  // themselves, so nothing is left to do after the wait.
  if (!ports.env.desktop()) {
    const design::RowAction action =
        notificationLevelAction(ports, QPointer<QObject>(trigger.data()), channelId,
                                texts.text("serverLevelNotifications"), NotificationLevelScope::channel);
    co_await ports.env.overlays.showSubmenuSheet(trigger, action);
    co_return;
  }
  // Held by this coroutine until it ends, because the popover receives only a bare pointer and
  // needs the model for as long as it is open.
  const design::SurfaceModel<NotificationLevelBodyModel> body(
      new NotificationLevelBodyModel(ports.levels, channelId, ports.env.translations));
  design::PopoverSpec popover;
  popover.trigger = trigger;
  popover.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/NotificationLevelBody.qml"));
  popover.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(body.get())}};
  popover.label = texts.text("serverLevelNotificationsFor").arg(title);
  popover.width = 240;
  popover.alignment = design::PopoverAlignment::end;
  const std::optional<QVariant> answer = co_await ports.env.overlays.showAnchoredPopover(std::move(popover));
  // Closed without a choice: nothing is written.
  if (!answer || !answer->isValid()) co_return;
  bool ok = false;
  const int picked = answer->toInt(&ok);
  // The answer is a level's number and is checked before the cast; inherit serves as the upper
  // bound, so it must stay the highest value of the enum. Text that is no number, or -1, ends
  // here.
  if (!ok || picked < 0 || picked > int(NotificationLevel::inherit)) co_return;
  const bool written =
      co_await writeLevel(ports.levels, channelId, NotificationLevel(picked), NotificationLevelScope::channel);
  // The trigger may have gone during the waits; then the failure is not told.
  if (!written && trigger) ports.env.toast(texts.text("serverLevelSaveFailed"), true);
}

}  // namespace ravok::servers
