/*
 * Looks up texts by id in compiled Qt tables and switches the app's language. lookup() loads the
 * table of a language once and hands out AppLocalizations that share it. Translations::install()
 * puts that table, and Qt's own texts where they exist, into the application, takes the previous
 * ones out and emits changed so that listeners can look their texts up again.
 */
#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>
#include <stdexcept>

#include "l10n/language_code.h"

namespace ravok::l10n {

// A language listed here needs its table in the resources, such as :/i18n/ravok_tr.qm for tr, or
// lookup() throws.
const QStringList& supportedLocales() {
  static const QStringList locales = {QStringLiteral("en"), QStringLiteral("tr")};
  return locales;
}

bool isSupported(const QString& locale) { return supportedLocales().contains(l10n::currentLanguageCode(locale)); }

AppLocalizations AppLocalizations::lookup(const QString& locale) {
  const QString code = l10n::currentLanguageCode(locale);
  if (!supportedLocales().contains(code)) {
    throw std::invalid_argument("no texts for the locale \"" + locale.toStdString() + "\"");
  }
  // The compiled tables never change while the app runs: load each once.
  static QHash<QString, std::shared_ptr<QTranslator>> loaded;
  // operator[] adds a null entry first; if the load then fails, the entry stays null and the next
  // lookup tries again.
  auto& translator = loaded[code];
  if (!translator) {
    auto fresh = std::make_shared<QTranslator>();
    if (!fresh->load(QStringLiteral(":/i18n/ravok_%1.qm").arg(code))) {
      throw std::runtime_error("the text table for \"" + code.toStdString() + "\" is missing from the resources");
    }
    translator = std::move(fresh);
  }
  return AppLocalizations(code, translator);
}

QString AppLocalizations::text(const char* id) const {
  const QString found = translator_->translate(nullptr, id);
  return found.isNull() ? QString::fromUtf8(id) : found;
}

QString AppLocalizations::count(const char* id, int n) const {
  // Here n only picks the plural form: QTranslator leaves %n in the text, so the number is put in
  // below. With n 3, "%n people" becomes "3 people".
  QString found = translator_->translate(nullptr, id, nullptr, n);
  if (found.isNull()) found = QString::fromUtf8(id);
  return found.replace(QLatin1String("%n"), QString::number(n));
}

QString AppLocalizations::serverMembersPageCounts(int people, int bots) const {
  return text("serverMembersPageCounts")
      .arg(count("serverMembersPagePeople", people), count("serverMembersPageBots", bots));
}

QString AppLocalizations::supportLine(const QString& address) const { return text("supportLine").arg(address); }

namespace {

// Qt's own texts in `code` from the catalogue the system's Qt installed; none for English (Qt's
// own language) and none when the catalogue is missing, so that Qt then speaks English.
std::shared_ptr<QTranslator> qtTextsOf(const QString& code) {
  if (code == QLatin1String("en")) return nullptr;
  static QHash<QString, std::shared_ptr<QTranslator>> loaded;
  auto& translator = loaded[code];
  if (!translator) {
    auto fresh = std::make_shared<QTranslator>();
    if (!fresh->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      return nullptr;
    }
    translator = std::move(fresh);
  }
  return translator;
}

}  // namespace

Translations::Translations(QObject* parent) : QObject(parent) {}

Translations::~Translations() {
  // The static caches keep the tables alive, so they must be removed from the application
  // explicitly.
  if (qtTexts_) QCoreApplication::removeTranslator(qtTexts_.get());
  if (current_) QCoreApplication::removeTranslator(current_->translator());
}

void Translations::install(const QString& locale) {
  // An unsupported locale throws here, before anything is touched, and the current language stays
  // in place.
  AppLocalizations next = AppLocalizations::lookup(locale);
  // Past this check the old and new text tables are different objects, so removing the old one
  // cannot take out the new.
  if (current_ && current_->localeName() == next.localeName()) return;
  std::shared_ptr<QTranslator> nextQt = qtTextsOf(next.localeName());
  // Install the new tables before removing the old, so no lookup in between falls back to ids.
  QCoreApplication::installTranslator(next.translator());
  if (nextQt) QCoreApplication::installTranslator(nextQt.get());
  if (current_) QCoreApplication::removeTranslator(current_->translator());
  if (qtTexts_) QCoreApplication::removeTranslator(qtTexts_.get());
  current_ = std::move(next);
  qtTexts_ = std::move(nextQt);
  // Sent after both members are replaced, so listeners that call localeName() get the new
  // language.
  emit changed(current_->localeName());
}

QString Translations::localeName() const { return current_ ? current_->localeName() : QString(); }

}  // namespace ravok::l10n
