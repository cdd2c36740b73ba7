#pragma once
// The user's language choice (English, Turkish, or the system's language) and the one effective
// language of the app worked out from it and the system's preferred languages.

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/settings/settings_service.h"
#include "core/storage/store_keys.h"
#include "l10n/app_localizations.h"

namespace ravok::settings {

enum class LanguageChoice { system, en, tr };

// nullopt for system, else "en" or "tr".
std::optional<QString> languageChoiceCode(LanguageChoice choice);

// Unlike the other settings it has no loaded flag: every load reads the key again.
class LanguageChoiceService final : public SettingsService {
  Q_OBJECT
 public:
  explicit LanguageChoiceService(storage::SecureStore& store, QObject* parent = nullptr);

  LanguageChoice choice() const { return choice_; }
  QCoro::Task<void> load();
  // Every call writes: system deletes the key, a language is written as its code.
  QCoro::Task<void> setChoice(LanguageChoice choice);
  // Listeners are no longer told.
  void dispose();

 private:
  void assign(LanguageChoice choice);

  LanguageChoice choice_ = LanguageChoice::system;
  bool disposed_ = false;
};

// "en" or "tr": a given offered code, else the first system locale whose language is offered,
// else "en".
QString resolveEffectiveLanguage(const QStringList& systemLocales, const std::optional<QString>& code);

// Called after every change of the effective language; in this system it does nothing.
class LanguageWriteThrough {
 public:
  virtual ~LanguageWriteThrough() = default;
  virtual QCoro::Task<void> write(QString locale);
};

// The one locale of the app. Follows the choice and the system's preferred languages at once.
class EffectiveLanguage final : public QObject {
  Q_OBJECT
 public:
  using SystemLocales = std::function<QStringList()>;

  // `systemLocales` gives the system's preferred languages in order; by default Qt's UI languages.
  EffectiveLanguage(LanguageChoiceService& choice, LanguageWriteThrough& writeThrough, SystemLocales systemLocales = {},
                    QObject* parent = nullptr);

  // "en" or "tr".
  const QString& locale() const { return locale_; }
  // The text table of the effective language, for code outside the views (notifications, the tray).
  l10n::AppLocalizations localizations() const;

  // Loads the choice, follows its changes and the system's, and resolves once.
  QCoro::Task<void> load();
  // The system's preferred languages changed.
  void didChangeLocales(const QStringList& locales);

 signals:
  void localeChanged(const QString& locale);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void update();

  LanguageChoiceService& choice_;
  LanguageWriteThrough& writeThrough_;
  SystemLocales systemLocales_;
  QStringList currentSystemLocales_;
  QString locale_;
  bool started_ = false;
};

// Without the service registry: the effective locale from a fresh choice service.
QCoro::Task<QString> loadEffectiveLanguage(storage::SecureStore& store, QStringList systemLocales);

}  // namespace ravok::settings
