/*
 * Passes the address to QDesktopServices and returns its answer unchanged.
 */
#include "shared/design/links/url_launcher.h"

#include <QDesktopServices>

namespace ravok::design {

bool DesktopUrlLauncher::launch(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace ravok::design
