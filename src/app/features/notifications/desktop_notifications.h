#pragma once
// The desktop's notification service as the gateways see it: toasts under our own stable ids that
// can be replaced or redrawn in place, taken down one by one or all at once, the list of those
// still shown, and the activations of toasts this process drew (a click on the body, a button, a
// typed reply). One instance per process; every gateway shares it.
//
// Main thread. show() and cancel() fail (throw) when the service cannot be reached or refuses;
// update() answers false instead.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ravok::notifications {

struct ToastButton {
  QString label;
  QString payload;
  bool operator==(const ToastButton&) const = default;
};

// The inline text input and the button bound to it.
struct ToastReply {
  QString label;  // the input's placeholder and the button's label
  QString payload;
  bool operator==(const ToastReply&) const = default;
};

struct DesktopToast {
  quint32 id = 0;
  QString title;
  // The peer's text lines; the service escapes them when it renders markup.
  QString body;
  std::optional<QString> subtitle;
  // A picture file shown cropped to a circle; empty for none.
  QString picturePath;
  QString pictureAlt;
  QString launchPayload;
  QList<ToastButton> buttons;
  std::optional<ToastReply> reply;
  // What the toast tells of, for the desktop's own rules ("call.incoming"); empty for none.
  QString category;
  // Drawn without a sound.
  bool quiet = false;
  // Stays until acted on (a ringing call).
  bool urgent = false;
};

struct ToastActivation {
  QString payload;
  // A button or a typed reply, not a click on the toast's body.
  bool button = false;
  QString actionId;
  // The typed inputs by their id ("reply").
  QVariantMap input;
};

class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Draws the toast, replacing the one shown under its id.
  virtual QCoro::Task<void> show(DesktopToast toast) = 0;
  // New texts for the toast shown under `id`, its buttons and picture kept, without a sound;
  // false when it is no longer shown or the service did not take it.
  virtual QCoro::Task<bool> update(quint32 id, QString title, QString body, QString subtitle) = 0;
  virtual QCoro::Task<void> cancel(quint32 id) = 0;
  // Every toast drawn under an id of ours, also by an earlier run.
  virtual QCoro::Task<void> cancelAll() = 0;
  virtual bool isShown(quint32 id) const = 0;

 signals:
  void activated(const ravok::notifications::ToastActivation& activation);
};

}  // namespace ravok::notifications
