/*
 * Builds a server menu once with the page's options and, at every opening, hands the menu's
 * current actions to the overlays as a detached task with the trigger as context.
 */
#include "features/servers/views/server_overflow_button.h"

#include "core/base/task.h"

namespace ravok::servers {

namespace {

ServerActionOptions pageOptions(std::function<void()> onClose) {
  ServerActionOptions options;
  options.includeMembers = false;
  options.onGone = std::move(onClose);
  return options;
}

}  // namespace

// `ports_` takes a copy before `menu_` moves the parameter away, so `ports_` must stay declared
// ahead of `menu_`.
ServerOverflowModel::ServerOverflowModel(ServerMenuPorts ports, navigation::ServerRouteArgs server,
                                         QPointer<ServerChannelsBloc> channels, design::FaceDirectory* faces,
                                         std::function<void()> onClose, QObject* parent)
    : QObject(parent),
      ports_(ports),
      menu_(std::move(ports), std::move(server), std::move(channels), faces, pageOptions(std::move(onClose))) {}

void ServerOverflowModel::open(QQuickItem* trigger) {
  design::RowActionsSpec request;
  request.context = trigger;
  request.actions = menu_.actions();
  runDetached(QStringLiteral("server settings"), ports_.env.overlays.showActionsMenu(std::move(request)));
}

}  // namespace ravok::servers
