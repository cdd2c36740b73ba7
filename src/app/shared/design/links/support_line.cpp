/*
 * Builds the mailto address from the build setting and hands it to the launcher, turning an
 * exception into a debug log line.
 */
#include "shared/design/links/support_line.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "shared/design/design_log.h"

#ifndef RAVOK_SUPPORT_EMAIL
#error "RAVOK_SUPPORT_EMAIL names the support mail address"
#endif

namespace ravok::design {

QString supportMailAddress() { return QStringLiteral(RAVOK_SUPPORT_EMAIL); }

QUrl supportMailUri(const QString& address) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  return url;
}

void writeToSupport(UrlLauncher& launcher, const QString& address) {
  try {
    // The returned bool is dropped, so only a throwing launcher leaves a trace.
    launcher.launch(supportMailUri(address));
  } catch (...) {
    log::debug(logCategory(),
               QStringLiteral("opening the support mail failed: ") + describeException(std::current_exception()));
  }
}

}  // namespace ravok::design
