/*
 * Builds the address of a legal page from the build's host, the language and the page name, and
 * passes it to the launcher.
 */
#include "shared/design/links/legal_pages.h"

#include "l10n/language_code.h"

#ifndef RAVOK_WEB_HOST
#error "RAVOK_WEB_HOST names the service's web site"
#endif

namespace ravok::design {

namespace {
QString pageName(LegalPage page) {
  switch (page) {
    case LegalPage::terms:
      return QStringLiteral("terms");
    case LegalPage::privacy:
      return QStringLiteral("privacy");
    case LegalPage::support:
      return QStringLiteral("support");
  }
  return {};
}
}  // namespace

QUrl legalPageUri(LegalPage page, const QString& locale) {
  const bool turkish = l10n::currentLanguageCode(locale) == QLatin1String("tr");
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  // The macro must be a quoted string holding the host alone, as the scheme and path are set
  // separately.
  url.setHost(QStringLiteral(RAVOK_WEB_HOST));
  // Privacy gives "/tr/privacy" for Turkish and "/privacy" otherwise.
  url.setPath((turkish ? QStringLiteral("/tr/") : QStringLiteral("/")) + pageName(page));
  return url;
}

bool openLegalPage(UrlLauncher& launcher, LegalPage page, const QString& locale) {
  return launcher.launch(legalPageUri(page, locale));
}

}  // namespace ravok::design
