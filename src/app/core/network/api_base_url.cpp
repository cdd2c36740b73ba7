// The one source that sees the build's service address (RAVOK_API_BASE_URL).
#include "core/network/api_headers.h"

#ifndef RAVOK_API_BASE_URL
#define RAVOK_API_BASE_URL ""
#endif

namespace ravok::network {

QString resolveApiBaseUrl() {
  const QString run = qEnvironmentVariable("RAVOK_API_BASE_URL").trimmed();
  if (!run.isEmpty()) return run;
  const QString configured = QString::fromUtf8(RAVOK_API_BASE_URL).trimmed();
  return configured.isEmpty() ? QString::fromLatin1(kLoopbackApiBaseUrl) : configured;
}

}  // namespace ravok::network
