/*
 * Stores the user's language choice and derives the language in effect from it.
 * LanguageChoiceService reads and writes the choice and signals its changes; EffectiveLanguage
 * combines it with the last known system locales through resolveEffectiveLanguage(). A changed
 * choice and a system locale change both end in update(), which signals only a different result.
 * EffectiveLanguage follows neither until its load() has run.
 */
#include "core/settings/language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

#include "core/base/task.h"
#include "l10n/language_code.h"

namespace ravok::settings {

namespace {

const QStringList kOfferedCodes = {QStringLiteral("en"), QStringLiteral("tr")};

}  // namespace

std::optional<QString> languageChoiceCode(LanguageChoice choice) {
  switch (choice) {
    case LanguageChoice::en:
      return QStringLiteral("en");
    case LanguageChoice::tr:
      return QStringLiteral("tr");
    case LanguageChoice::system:
      break;
  }
  return std::nullopt;
}

// ---- the choice ----

LanguageChoiceService::LanguageChoiceService(storage::SecureStore& store, QObject* parent)
    : SettingsService(store, parent) {}

// The new value is set before the signal, so a listener that calls choice() reads it. After
// dispose() the value still changes, silently.
void LanguageChoiceService::assign(LanguageChoice choice) {
  if (choice == choice_) return;
  choice_ = choice;
  if (!disposed_) emit changed();
}

QCoro::Task<void> LanguageChoiceService::load() {
  const auto stored = co_await readStored(storage::setting_keys::languageChoice);
  loaded_ = true;
  if (stored == QStringLiteral("en")) {
    assign(LanguageChoice::en);
  } else if (stored == QStringLiteral("tr")) {
    assign(LanguageChoice::tr);
  } else {
    // A missing or unknown stored value lands here too.
    assign(LanguageChoice::system);
  }
}

QCoro::Task<void> LanguageChoiceService::setChoice(LanguageChoice choice) {
  // Applied before the write starts, so listeners do not wait for storage, and a failed write does
  // not bring the old choice back.
  assign(choice);
  return storeText(storage::setting_keys::languageChoice, languageChoiceCode(choice));
}

void LanguageChoiceService::dispose() { disposed_ = true; }

// ---- resolution ----

QString resolveEffectiveLanguage(const QStringList& systemLocales, const std::optional<QString>& code) {
  // A code that is not offered does not end the search; it falls through to the system locales,
  // whose order decides.
  if (code) {
    const QString current = l10n::currentLanguageCode(*code);
    if (kOfferedCodes.contains(current)) return current;
  }
  for (const QString& locale : systemLocales) {
    const QString current = l10n::currentLanguageCode(locale);
    if (kOfferedCodes.contains(current)) return current;
  }
  return QStringLiteral("en");
}

QCoro::Task<void> LanguageWriteThrough::write(QString) { co_return; }

// ---- the holder ----

EffectiveLanguage::EffectiveLanguage(LanguageChoiceService& choice, LanguageWriteThrough& writeThrough,
                                     SystemLocales systemLocales, QObject* parent)
    : QObject(parent), choice_(choice), writeThrough_(writeThrough), systemLocales_(std::move(systemLocales)) {
  // Must come before the call below, since calling an empty std::function throws.
  if (!systemLocales_) systemLocales_ = [] { return QLocale::system().uiLanguages(); };
  currentSystemLocales_ = systemLocales_();
  locale_ = resolveEffectiveLanguage(currentSystemLocales_, languageChoiceCode(choice_.choice()));
}

l10n::AppLocalizations EffectiveLanguage::localizations() const { return l10n::AppLocalizations::lookup(locale_); }

QCoro::Task<void> EffectiveLanguage::load() {
  co_await choice_.load();
  // Connecting twice would run update() twice for each change. On the first load the connection
  // comes after the choice was read, so the update() below is what applies the stored choice.
  if (!started_) {
    started_ = true;
    connect(&choice_, &SettingsService::changed, this, &EffectiveLanguage::update);
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
  }
  update();
}

void EffectiveLanguage::didChangeLocales(const QStringList& locales) {
  currentSystemLocales_ = locales;
  update();
}

bool EffectiveLanguage::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object sees the events of other objects too, so the receiver is
  // checked as well as the type.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) {
    didChangeLocales(systemLocales_());
  }
  return QObject::eventFilter(watched, event);
}

void EffectiveLanguage::update() {
  const QString next = resolveEffectiveLanguage(currentSystemLocales_, languageChoiceCode(choice_.choice()));
  if (next != locale_) {
    locale_ = next;
    emit localeChanged(locale_);
  }
  // Outside the condition, so the write also runs when the language stayed the same, as on a first
  // load that confirms the constructor's result. It is not awaited.
  runDetached(QStringLiteral("language write-through"), writeThrough_.write(locale_));
}

// The locale list is taken by value because it is used after the co_await; the store is a
// reference and must outlive the task.
QCoro::Task<QString> loadEffectiveLanguage(storage::SecureStore& store, QStringList systemLocales) {
  LanguageChoiceService choice(store);
  co_await choice.load();
  const QString locale = resolveEffectiveLanguage(systemLocales, languageChoiceCode(choice.choice()));
  choice.dispose();
  co_return locale;
}

}  // namespace ravok::settings
