#pragma once
// The line that points a user to support by mail (its text is the table's `supportLine` around
// the address): the address (a build setting), the mailto address it opens and the press.
//
// Main thread (launching). Pressing never fails: the launcher's outcome, and any failure of it,
// is ignored, so that a machine without a mail program simply stays as it was.

#include <QString>
#include <QUrl>

#include "shared/design/links/url_launcher.h"

namespace ravok::design {

// The support mail address.
QString supportMailAddress();
// "mailto:<address>".
QUrl supportMailUri(const QString& address = supportMailAddress());
// Opens a mail message to support.
void writeToSupport(UrlLauncher& launcher, const QString& address = supportMailAddress());

}  // namespace ravok::design
