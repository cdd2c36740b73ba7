/*
 * Assembles the models behind the servers branch: the full list, the workspace, and the actions
 * for joining or creating a server. The window size only decides which layout applies; all three
 * models exist in either.
 */
#include "features/servers/pages/server_list_page_model.h"

#include "core/base/task.h"
#include "features/servers/server_openers.h"
#include "shared/design/tokens/layout.h"

namespace ravok::servers {

ServerListPageModel::ServerListPageModel(ServerWorkspaceParts parts, QObject* parent)
    : QObject(parent),
      parts_(parts),
      list_(new ServerListViewModel(parts.ports, parts.list, parts.badges, false, parts.supportAddress, this)),
      workspace_(new ServerWorkspaceViewModel(parts, this)),
      joinOrCreate_(new design::RowActionList(joinOrCreateActions(parts.ports), this)) {
  ServerListViewActions actions;
  const ServerMenuPorts ports = parts_.ports;
  actions.onOpen = [router = parts_.ports.router](const ServerRow& row) {
    // The row's data travels with the location, so the server page has a name and permissions
    // before it has read anything.
    if (router) router->go(serverLocation(row.id), QVariant::fromValue(serverArgsOf(row)));
  };
  actions.rowVerbs = [ports, this](const ServerRow& row) { return serverActions(ports, this, serverArgsOf(row)); };
  list_->setActions(std::move(actions));
  // The actions are built with their texts, so a change of language has to build them again.
  connect(&parts_.ports.env.translations, &l10n::Translations::changed, this,
          [this] { joinOrCreate_->setActions(joinOrCreateActions(parts_.ports)); });
}

void ServerListPageModel::setWindowSize(QSizeF size) {
  if (size == windowSize_) return;
  // Taken before the assignment because compact() reads windowSize_. A resize that stays within
  // the same layout sends no signal.
  const bool before = compact();
  windowSize_ = size;
  if (before != compact()) emit changed();
}

bool ServerListPageModel::compact() const { return design::shellSizeOf(windowSize_) == design::ShellSize::compact; }

void ServerListPageModel::load() {
  // The list is optional; without it there is nothing to load.
  if (parts_.list) parts_.list->add(ServerListLoadRequested{});
}

void ServerListPageModel::openJoinOrCreate(QQuickItem* item) {
  design::RowActionsSpec request;
  request.context = item;
  request.actions = joinOrCreate_->actions();
  runDetached(QStringLiteral("join or create"), parts_.ports.env.overlays.showActionsMenu(std::move(request)));
}

}  // namespace ravok::servers
