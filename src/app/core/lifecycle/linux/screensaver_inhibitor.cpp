/*
 * Turns each hold into an asynchronous Inhibit call and its release into an UnInhibit. The caller
 * gets a local id at once, while the cookie that ends the inhibition comes later in the reply; the
 * table of holds joins the two. A hold leaves the table when its call fails, or once it has been
 * both released and answered, in whichever order these happen.
 */
#include "core/lifecycle/linux/screensaver_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "core/base/log.h"
#include "core/lifecycle/lifecycle_log.h"

namespace ravok::lifecycle {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kApplication = QStringLiteral("Ravok");

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
  for (const Hold& hold : std::as_const(holds_)) {
    if (hold.cookie) unInhibit(*hold.cookie);
  }
}

quint64 ScreenSaverInhibitor::inhibit(const QString& reason) {
  const quint64 id = next_++;
  // Entered before the call goes out, so release can find the id while the reply is pending.
  holds_.insert(id, Hold{});
  QDBusMessage message =
      QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kInterface, QStringLiteral("Inhibit"));
  message << kApplication << reason;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    auto hold = holds_.find(id);
    if (hold == holds_.end()) return;
    if (reply.isError()) {
      log::failure(logCategory(), QStringLiteral("keeping the screen awake"), reply.error().message());
      holds_.erase(hold);
      return;
    }
    // Released before the answer came: the cookie goes straight back and is never stored.
    if (hold->released) {
      holds_.erase(hold);
      unInhibit(reply.value());
      return;
    }
    hold->cookie = reply.value();
  });
  return id;
}

void ScreenSaverInhibitor::release(quint64 id) {
  auto hold = holds_.find(id);
  if (hold == holds_.end() || hold->released) return;
  if (!hold->cookie) {
    hold->released = true;  // its cookie is still on the way
    return;
  }
  // Copied out first, because erasing the entry destroys the cookie inside it.
  const uint cookie = *hold->cookie;
  holds_.erase(hold);
  unInhibit(cookie);
}

void ScreenSaverInhibitor::unInhibit(uint cookie) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kInterface, QStringLiteral("UnInhibit"));
  message << cookie;
  bus_.send(message);
}

}  // namespace ravok::lifecycle
