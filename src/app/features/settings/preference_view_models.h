#pragma once
// The seven preference bodies (Appearance, Language, Media, Privacy, Notifications, Windows,
// About), each the right pane of the settings workspace and, under its own app bar, a routed page.
// Every control changes one preference through its settings service, which changes the value in
// memory first (everything that shows it follows at once) and then writes it; About only shows
// facts and opens links. Texts follow a language switch.
//
// Main thread. The services outlive the models.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <functional>

#include "features/settings/settings_env.h"

namespace ravok::settings {
class AutoDownloadPolicyService;
class LanguageChoiceService;
class ReadReceiptToggleService;
class ThemeModeService;
}  // namespace ravok::settings
namespace ravok::tray {
class TrayPrefs;
}

namespace ravok::settings_screens {

// The browser build's notification switch: in this build never supported, always off.
class BrowserNotificationSwitch : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool supported() const = 0;
  virtual bool isOn() const = 0;
  virtual bool blockedByBrowser() const = 0;
  virtual QCoro::Task<void> setOn(bool on) = 0;

 signals:
  void changed();
};

// What every body shares: its title, the language it follows and the way back of its page.
class SettingsBodyModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // The body's own view, which the routed page and the workspace load with this model.
  Q_PROPERTY(QUrl view READ view CONSTANT)
 public:
  SettingsBodyModel(SettingsEnv env, const char* titleId, QObject* parent);
  QString title() const { return env_.texts().text(titleId_); }
  QUrl view() const { return view_; }
  void setView(QUrl view) { view_ = std::move(view); }
  Q_INVOKABLE void back();
  // The body stays alive out of sight (a page over it, its branch or pane hidden), or shows again.
  virtual void setCovered(bool covered) { Q_UNUSED(covered) }

 signals:
  void changed();

 protected:
  SettingsEnv env_;
  const char* titleId_;
  QUrl view_;
};

// A category whose room has not landed yet: its title and a line saying it comes later.
class StandInBodyModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(QString line READ line NOTIFY changed)
 public:
  StandInBodyModel(SettingsEnv env, const char* titleId, QObject* parent = nullptr);
  QString line() const;
};

class AppearanceSettingsModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  // [{label, description, icon, key, selected}]
  Q_PROPERTY(QVariantList options READ options NOTIFY changed)
 public:
  AppearanceSettingsModel(SettingsEnv env, settings::ThemeModeService& service, QObject* parent = nullptr);
  QVariantList options() const;
  Q_INVOKABLE void choose(int index);

 private:
  settings::ThemeModeService& service_;
};

class LanguageSettingsModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  // [{label, key, selected}]
  Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
 public:
  LanguageSettingsModel(SettingsEnv env, settings::LanguageChoiceService& service, QObject* parent = nullptr);
  QVariantList choices() const;
  Q_INVOKABLE void choose(int index);

 private:
  settings::LanguageChoiceService& service_;
};

class MediaSettingsModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(QVariantList options READ options NOTIFY changed)
  Q_PROPERTY(QString heading READ heading NOTIFY changed)
  Q_PROPERTY(QString note READ note NOTIFY changed)
 public:
  // `pointer`: the "click" wording (desktop builds), else "tap".
  MediaSettingsModel(SettingsEnv env, settings::AutoDownloadPolicyService& service, bool pointer = true,
                     QObject* parent = nullptr);
  QVariantList options() const;
  QString heading() const;
  QString note() const;
  Q_INVOKABLE void choose(int index);

 private:
  settings::AutoDownloadPolicyService& service_;
  bool pointer_;
};

// Shows its own copy of the value, taken when it starts: changes made elsewhere show next time.
class PrivacySettingsModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(bool readReceipts READ readReceipts NOTIFY changed)
  Q_PROPERTY(QString switchTitle READ switchTitle NOTIFY changed)
  Q_PROPERTY(QString switchBody READ switchBody NOTIFY changed)
 public:
  PrivacySettingsModel(SettingsEnv env, settings::ReadReceiptToggleService& toggle, QObject* parent = nullptr);
  bool readReceipts() const { return enabled_; }
  QString switchTitle() const { return env_.texts().text("settingsReadReceipts"); }
  QString switchBody() const { return env_.texts().text("settingsReadReceiptsBody"); }
  Q_INVOKABLE void setReadReceipts(bool on);

 private:
  settings::ReadReceiptToggleService& toggle_;
  bool enabled_;
};

class NotificationSettingsModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(bool on READ on NOTIFY changed)
  Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
  Q_PROPERTY(QString switchTitle READ switchTitle NOTIFY changed)
  Q_PROPERTY(QString switchBody READ switchBody NOTIFY changed)
 public:
  NotificationSettingsModel(SettingsEnv env, BrowserNotificationSwitch& notifications, QObject* parent = nullptr);
  bool on() const { return switch_.isOn(); }
  bool blocked() const { return switch_.blockedByBrowser(); }
  QString switchTitle() const { return env_.texts().text("settingsShowNotifications"); }
  QString switchBody() const;
  Q_INVOKABLE void setOn(bool on);

 private:
  BrowserNotificationSwitch& switch_;
};

class WindowsSettingsModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(bool keepsRunning READ keepsRunning NOTIFY changed)
  Q_PROPERTY(bool startsWithWindows READ startsWithWindows NOTIFY changed)
  // [keep running title, body, start with Windows title, body]
  Q_PROPERTY(QStringList lines READ lines NOTIFY changed)
 public:
  WindowsSettingsModel(SettingsEnv env, tray::TrayPrefs& prefs, QObject* parent = nullptr);
  bool keepsRunning() const;
  bool startsWithWindows() const;
  QStringList lines() const;
  Q_INVOKABLE void setKeepsRunning(bool on);
  Q_INVOKABLE void setStartsWithWindows(bool on);

 private:
  tray::TrayPrefs& prefs_;
};

class AboutSettingsModel final : public ravok::settings_screens::SettingsBodyModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  // [{label, icon, key, link (bool), trailing}]
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
 public:
  // `showWhatsNew` shows the sheet of the newest notes.
  AboutSettingsModel(SettingsEnv env, std::function<void()> showWhatsNew, QObject* parent = nullptr);
  QVariantList rows() const;
  Q_INVOKABLE void activate(const QString& key);

 private:
  std::function<void()> showWhatsNew_;
};

}  // namespace ravok::settings_screens
