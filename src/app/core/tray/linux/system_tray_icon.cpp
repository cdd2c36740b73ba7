/*
 * Shows a Qt tray icon with a two-entry menu. Both are built on the first `show` and then reused:
 * `remove` only hides the icon, and a later `show` renews the texts. Menu choices and icon clicks
 * leave as this object's signals, and the queries answer with empty values until the icon exists.
 */
#include "core/tray/linux/system_tray_icon.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "core/base/known_image.h"

namespace ravok::tray {

SystemTrayIcon::SystemTrayIcon(QObject* parent) : QObject(parent) {}

void SystemTrayIcon::make() {
  if (icon_) return;
  menu_ = std::make_unique<QMenu>();
  icon_ = std::make_unique<QSystemTrayIcon>();
  // The entries start without text; `show` labels them right after `make` returns.
  open_ = menu_->addAction(QString());
  menu_->addSeparator();
  quit_ = menu_->addAction(QString());
  menu_->setDefaultAction(open_);
  connect(open_, &QAction::triggered, this, &SystemTrayIcon::openChosen);
  connect(quit_, &QAction::triggered, this, &SystemTrayIcon::quitChosen);
  // Read as the PNG it is: an icon made from the file name would open every image plug-in here.
  icon_->setIcon(QIcon(QPixmap::fromImage(readKnownImage(QStringLiteral(":/ravok/tray/app_mark.png")))));
  // QSystemTrayIcon does not take ownership of the menu, so `menu_` has to outlive the icon.
  icon_->setContextMenu(menu_.get());
  connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Other reasons, such as a middle click or the request for the context menu, open nothing.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit openChosen();
  });
}

SystemTrayIcon::~SystemTrayIcon() {
  // The icon before its menu.
  icon_.reset();
}

void SystemTrayIcon::show(const QString& tooltip, const QString& openLabel, const QString& quitLabel) {
  make();
  icon_->setToolTip(tooltip);
  open_->setText(openLabel);
  quit_->setText(quitLabel);
  icon_->show();
}

void SystemTrayIcon::remove() {
  if (icon_) icon_->hide();
}

bool SystemTrayIcon::shown() const { return icon_ && icon_->isVisible(); }
QString SystemTrayIcon::tooltip() const { return icon_ ? icon_->toolTip() : QString(); }
QIcon SystemTrayIcon::icon() const { return icon_ ? icon_->icon() : QIcon(); }
QStringList SystemTrayIcon::menuLabels() const {
  // `make` sets both actions together, so testing one covers the other.
  if (!open_) return {};
  return {open_->text(), quit_->text()};
}
bool SystemTrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace ravok::tray
