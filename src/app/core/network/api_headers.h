#pragma once
// What every request to the service carries, REST and WebSocket upgrade alike, and where the
// service is.

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

#include "build_version.h"

namespace ravok::network {

inline constexpr char kAppVersion[] = RAVOK_VERSION_NAME;
inline constexpr char kAppPlatform[] = "windows";
// The platform the app runs on, by the service's platform names: what the user is told and the
// service stores where the platform is the user's (feedback).
#if defined(Q_OS_WIN)
inline constexpr char kRunningPlatform[] = "windows";
#elif defined(Q_OS_MACOS)
inline constexpr char kRunningPlatform[] = "macos";
#else
inline constexpr char kRunningPlatform[] = "linux";
#endif

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// "X-Ravok-App-Version" and "X-Ravok-Platform": the service judges the app's age by them.
HeaderList appVersionHeaders();

// The service's base address (trimmed): the run setting RAVOK_API_BASE_URL (an environment
// variable) when set, else the one fixed at build time, else the loopback service of development
// over plain HTTP.
QString resolveApiBaseUrl();
inline constexpr char kLoopbackApiBaseUrl[] = "http://127.0.0.1:8080";

}  // namespace ravok::network
