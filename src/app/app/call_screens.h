#pragma once
// The call screens in the app: the call holder's registry rows ("MicPermissionGateway",
// "CallBloc", and "ActiveCallProbe", the shell's face of the holder that the voice holder, the
// doorbell and quitting follow), the pages of "/calls/…", the controls kit that the call and the
// voice screens share, and the call's end when a session ends.
//
// Main thread.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QUrl>
#include <memory>

#include "app/registrations.h"

namespace ravok::navigation {
class Router;
}
namespace ravok::l10n {
class Translations;
}
namespace ravok::design {
class OverlayPresenter;
}
namespace ravok::callscreens {
class CallBloc;
class CallStripModel;
}  // namespace ravok::callscreens

namespace ravok::app {

class PageDirectory;
class ServiceRegistry;

void addCallScreenMakers(Makers& m);

struct CallScreensParts {
  ServiceRegistry* registry = nullptr;
  navigation::Router* router = nullptr;
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
};

// The call holder's pages and the shared controls; made once by the app.
class CallScreens {
 public:
  explicit CallScreens(CallScreensParts parts);
  ~CallScreens();
  CallScreens(const CallScreens&) = delete;
  CallScreens& operator=(const CallScreens&) = delete;

  void addPages(PageDirectory& directory);
  // The strip the shell docks while the call runs and no call screen is open; one for every dock.
  callscreens::CallStripModel* strip() const;
  static QUrl stripView();

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// Hangs up whatever call the holder has (the socket still up says so to the peer), resets it,
// and has it forget whose session it was, so that the next account's glare compares its own id.
QCoro::Task<void> endCallAtSessionEnd(std::shared_ptr<callscreens::CallBloc> bloc);

}  // namespace ravok::app
