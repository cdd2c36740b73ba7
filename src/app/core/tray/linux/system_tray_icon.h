#pragma once
// The notification-area icon of the Linux desktop (QSystemTrayIcon over the desktop's
// StatusNotifier or XEmbed tray): the app's mark with a tooltip and a two-entry menu, open and quit.
// Clicking the icon or choosing open asks for the window; choosing quit asks to quit. Showing again
// re-labels the icon and its menu in place. The icon and its menu are made when it first shows:
// the first widget brings up the widgets' style, which a desktop without a tray never needs and a
// start should not wait for before its window.
//
// Main thread only; needs a QApplication.

#include <QIcon>
#include <QObject>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ravok::tray {

class SystemTrayIcon final : public QObject {
  Q_OBJECT
 public:
  explicit SystemTrayIcon(QObject* parent = nullptr);
  ~SystemTrayIcon() override;

  void show(const QString& tooltip, const QString& openLabel, const QString& quitLabel);
  void remove();

  bool shown() const;
  QString tooltip() const;
  // The picture the desktop is given.
  QIcon icon() const;
  // The menu's entry labels, in order.
  QStringList menuLabels() const;

  // Whether the desktop shows tray icons now.
  static bool available();

 signals:
  void openChosen();
  void quitChosen();

 private:
  void make();

  std::unique_ptr<QMenu> menu_;
  QAction* open_ = nullptr;
  QAction* quit_ = nullptr;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace ravok::tray
