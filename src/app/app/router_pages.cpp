#include "app/router_pages.h"

namespace ravok::app {

const PageDirectory::Screen* PageDirectory::find(const QString& page) const {
  auto it = screens_.constFind(page);
  // Points into the hash, so a later add can invalidate it.
  return it == screens_.cend() ? nullptr : &*it;
}

navigation::PageView screenFor(const PageDirectory& directory, const navigation::RoutePage& page) {
  if (const PageDirectory::Screen* screen = directory.find(page.page))
    return {screen->view, screen->viewModel ? screen->viewModel(page, nullptr) : nullptr};
  return {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/PendingPage.qml")),
          new PendingPageViewModel(page.page, page.location, nullptr)};
}

}  // namespace ravok::app
