#pragma once
// Opening addresses outside the app (web pages in the browser, mailto addresses in the mail
// program), behind an interface so that tests see what would open.
//
// Main thread. A failed launch answers false; nothing is shown.

#include <QUrl>

namespace ravok::design {

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // Hands `url` to an external application; false when none took it.
  virtual bool launch(const QUrl& url) = 0;
};

// The desktop's own handler (QDesktopServices).
class DesktopUrlLauncher final : public UrlLauncher {
 public:
  bool launch(const QUrl& url) override;
};

}  // namespace ravok::design
