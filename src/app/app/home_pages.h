#pragma once
// The home shell in the router's page directory: the shell's page ("NavigationShellPage") made over
// the router, the overlay presenter, the text tables and what the shell reads of the subsystems
// around it. Its branches' pages come from the same directory. The session owner gives the own
// identity and the one conversation list the chats count (looked up when the first shell is made);
// the servers, the badges, the call and voice holders and the surfaces the shell opens join here
// as their rooms land (until then their counts read 0, the rail has no server strip and the
// starters do nothing).
//
// Main thread. The parts must outlive every page the directory makes.

#include <functional>
#include <memory>

#include "app/router_pages.h"

namespace ravok {
namespace auth {
class AuthBloc;
}
namespace conversations {
class ConversationListBloc;
}
namespace design {
class OverlayPresenter;
}
namespace l10n {
class Translations;
}
namespace navigation {
class Router;
}
}  // namespace ravok

namespace ravok::app {

struct HomePagesParts {
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  navigation::Router* router = nullptr;
  auth::AuthBloc* session = nullptr;
  // The conversation list, asked for when the first shell is made; none: no chats count.
  std::function<conversations::ConversationListBloc*()> conversationList;
};

// Adds the home shell to `directory`; the returned object holds what its pages share and must
// outlive the directory's pages.
std::shared_ptr<void> addHomePages(PageDirectory& directory, HomePagesParts parts);

}  // namespace ravok::app
