#pragma once
// What this build updates from, all build settings: the download host (RAVOK_UPDATE_HOST), the
// feed "https://<host>/download/windows/appcast.xml", the release public key (RAVOK_RELEASE_PUBLIC_KEY,
// 44 characters of standard base64) and the release-signer flag the host is given. A build with an
// empty key has no updater. The manual download page is "https://<host>/download/windows".
//
// Pure values, any thread.

#include <QString>
#include <QUrl>
#include <optional>

namespace ravok::update {

struct WindowsUpdateConfig {
  QUrl feed;
  QString releasePublicKey;
  bool releaseSignerRequired = true;

  // Nothing when the build has no release key.
  static std::optional<WindowsUpdateConfig> forBuild();
};

struct UpdateDownloadAddress {
  static QUrl forBuild();
};

}  // namespace ravok::update
