#pragma once
// The notification service over the desktop's org.freedesktop.Notifications (D-Bus). Our stable ids
// map to the server's ids, which Notify takes back as replaces_id; the map (ids and payloads, never
// texts) is kept in "ids.json" (0600) of its folder (0700), so an earlier run's toasts can be
// replaced and closed. Pictures become circle-cropped PNG files in the folder's "pictures".
//
// What the server lists decides two things: "inline-reply" offers the typed reply (reported by
// NotificationReplied), "body-markup" has the body's text escaped. The server's signals reach every
// client of the bus: only ids this process drew are acted on.
//
// Main thread. One instance over one bus connection per process (tests pass their own bus).

#include <QDBusConnection>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/serial_gate.h"
#include "features/notifications/desktop_notifications.h"

namespace ravok::notifications {

inline const QString kFreedesktopService = QStringLiteral("org.freedesktop.Notifications");
inline const QString kFreedesktopPath = QStringLiteral("/org/freedesktop/Notifications");

class FreedesktopNotifications final : public DesktopNotifications {
  Q_OBJECT
 public:
  FreedesktopNotifications(QDBusConnection bus, QString folder, QObject* parent = nullptr);
  // The bus asked for at the first call, and its signals followed from then on (before the first
  // toast of this process): connecting holds the thread until the bus has answered, which a start
  // does not wait for.
  FreedesktopNotifications(std::function<QDBusConnection()> bus, QString folder, QObject* parent = nullptr);
  ~FreedesktopNotifications() override;

  QCoro::Task<void> show(DesktopToast toast) override;
  QCoro::Task<bool> update(quint32 id, QString title, QString body, QString subtitle) override;
  QCoro::Task<void> cancel(quint32 id) override;
  QCoro::Task<void> cancelAll() override;
  bool isShown(quint32 id) const override { return shown_.contains(id); }

 private slots:
  void onActionInvoked(uint serverId, const QString& action);
  void onClosed(uint serverId, uint reason);
  void onReplied(uint serverId, const QString& text);

 private:
  struct Drawn {
    uint serverId = 0;
    QString launch;
    QStringList buttons;  // the buttons' payloads
    QString reply;        // the reply button's payload, empty for none
    bool operator==(const Drawn&) const = default;
  };
  // The round picture last written for a toast, and what it was made from.
  struct Rendered {
    QString source;
    size_t key = 0;  // of the source's bytes
    QString path;
  };
  QCoro::Task<QStringList> capabilities();
  QCoro::Task<uint> notify(const DesktopToast& toast, uint replaces, bool quiet);
  QCoro::Task<void> close(uint serverId);
  QString picture(quint32 id, const QString& source);
  void load();
  void save();
  std::optional<quint32> ourId(uint serverId) const;

  QDBusConnection& bus();

  std::function<QDBusConnection()> connectBus_;
  std::optional<QDBusConnection> bus_;
  QString folder_;
  std::optional<QStringList> capabilities_;
  QHash<quint32, Drawn> drawn_;        // by our id, earlier runs included
  QSet<uint> drawnHere_;               // server ids this process drew
  QSet<quint32> shown_;                // drawn here and not reported closed
  QHash<quint32, DesktopToast> last_;  // the last toast drawn under each id, for redraws
  struct IdsFile;
  std::shared_ptr<IdsFile> ids_;
  QFuture<void> lastWrite_;            // the newest write handed over
  QHash<quint32, Rendered> rendered_;  // so an unchanged picture is not drawn again for each toast
  // Calls run one after another: a second draw under an id needs the first's server id.
  SerialGate gate_;
};

}  // namespace ravok::notifications
