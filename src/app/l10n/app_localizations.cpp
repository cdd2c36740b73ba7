#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>
#include <stdexcept>

#include "l10n/language_code.h"

namespace ravok::l10n {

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
  QString found = translator_->translate(nullptr, id, nullptr, n);
  if (found.isNull()) found = QString::fromUtf8(id);
  return found.replace(QLatin1String("%n"), QString::number(n));
}

QString AppLocalizations::serverMembersPageCounts(int people, int bots) const {
  return text("serverMembersPageCounts")
      .arg(count("serverMembersPagePeople", people), count("serverMembersPageBots", bots));
}

QString AppLocalizations::supportLine(const QString& address) const { return text("supportLine").arg(address); }

Translations::Translations(QObject* parent) : QObject(parent) {}

Translations::~Translations() {
  if (current_) QCoreApplication::removeTranslator(current_->translator());
}

void Translations::install(const QString& locale) {
  AppLocalizations next = AppLocalizations::lookup(locale);
  if (current_ && current_->localeName() == next.localeName()) return;
  // Install the new table before removing the old, so no lookup in between falls back to ids.
  QCoreApplication::installTranslator(next.translator());
  if (current_) QCoreApplication::removeTranslator(current_->translator());
  current_ = std::move(next);
  emit changed(current_->localeName());
}

QString Translations::localeName() const { return current_ ? current_->localeName() : QString(); }

}  // namespace ravok::l10n
