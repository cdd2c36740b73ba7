#pragma once
// The service's terms, privacy and support pages on its public web site (the host is a build
// setting), in the user's language: Turkish under "/tr/", every other language at the root.
//
// Main thread (launching); the address itself is pure.

#include <QString>
#include <QUrl>

#include "shared/design/links/url_launcher.h"

namespace ravok::design {

// The member's name is also the page's path segment.
enum class LegalPage { terms, privacy, support };

QUrl legalPageUri(LegalPage page, const QString& locale);
// Hands the page to the launcher; the launch's result as it comes.
bool openLegalPage(UrlLauncher& launcher, LegalPage page, const QString& locale);

}  // namespace ravok::design
