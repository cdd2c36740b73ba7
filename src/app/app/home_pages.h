#pragma once
// The home shell in the router's page directory: the shell's page ("NavigationShellPage") made over
// the router, the overlay presenter, the text tables and what the shell reads of the subsystems
// around it. Its branches' pages come from the same directory. The session owner gives the own
// identity; the registry's services (looked up when the first shell is made, each only when it is
// registered) give the conversation list for the chats count, the friend badge and the command
// index's reads; the servers' screens give the server list, badges and workspace; the
// composition hands over the call and voice holders and the start-chat surface. Once the shell
// shows, the noise-suppression engine is resolved, and the what's-new watcher starts for the life
// of that shell; the rail's feedback button opens the feedback sheet. Signing out clears what the
// session's servers left behind.
//
// Main thread. The parts must outlive every page the directory makes.

#include <QUrl>
#include <functional>
#include <memory>

#include "app/router_pages.h"

namespace ravok {
namespace auth {
class AuthBloc;
}
namespace app {
class ServiceRegistry;
}
namespace design {
class OverlayPresenter;
}
namespace home {
class CallSource;
class ChatWorkspaceSource;
class VoiceSource;
}  // namespace home
namespace l10n {
class Translations;
}
namespace navigation {
class Router;
}
}  // namespace ravok

namespace ravok::app {

class ServerScreens;

struct HomePagesParts {
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  navigation::Router* router = nullptr;
  auth::AuthBloc* session = nullptr;
  // Where the shell's sources come from; none: every count 0 and no server strip.
  ServiceRegistry* registry = nullptr;
  // The call and voice holders: the compact shell's strips and the rail's voice return mark.
  home::CallSource* call = nullptr;
  home::VoiceSource* voice = nullptr;
  // The call strip of the compact frame (its view and model); none: the shell's stand-in.
  QUrl callStripView;
  QObject* callStripModel = nullptr;
  // Opens the start-chat surface over the given view's object; none: the entry does nothing.
  std::function<void(QObject* context)> openStartChat;
  // The chat workspace the command menu opens conversations in; none: it opens nothing there.
  home::ChatWorkspaceSource* chats = nullptr;
  // The servers' holders and flows: the rail's list, badges, selection and join-or-create entries;
  // none: no server strip.
  ServerScreens* servers = nullptr;
  // The feedback sheet over the given view's object; none: the button does nothing.
  std::function<void(QObject* context)> openFeedback;
  // Once a shell shows: starts what lives as long as it (a child of `shell`); none: nothing.
  std::function<void(QObject* shell)> afterShell;
};

// Adds the home shell to `directory`; the returned object holds what its pages share and must
// outlive the directory's pages.
std::shared_ptr<void> addHomePages(PageDirectory& directory, HomePagesParts parts);
// The shell's view.
QUrl homeShellView();

// Asks the shell's server list, when one was made, to load again (a server was deleted or handed
// over elsewhere).
void refreshServerList(const std::shared_ptr<void>& homePages);

}  // namespace ravok::app
