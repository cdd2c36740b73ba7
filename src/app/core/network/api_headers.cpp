/*
 * Builds the version and platform headers from constants fixed when the app is compiled.
 */
#include "core/network/api_headers.h"

namespace ravok::network {

HeaderList appVersionHeaders() {
  return {{QByteArrayLiteral("X-Ravok-App-Version"), QByteArray(kAppVersion)},
          {QByteArrayLiteral("X-Ravok-Platform"), QByteArray(kAppPlatform)}};
}

}  // namespace ravok::network
