/*
 * Backs three routed pages with models that hand the shown content to the view and go back through
 * the router. The invite page starts its invite as soon as it is built, the exceptions page ties a
 * body to a holder it owns, and the form page passes a save back to whoever pushed it.
 */
#include "features/servers/pages/server_route_pages.h"

#include "core/navigation/pop_later.h"

namespace ravok::servers {

using navigation::popLater;

ServerInvitePageModel::ServerInvitePageModel(ServersEnv env, InvitePorts ports, QPointer<navigation::Router> router,
                                             const navigation::ServerRouteArgs& server, QObject* parent)
    : QObject(parent),
      router_(std::move(router)),
      invite_(new CommunityInviteViewModel(std::move(env), std::move(ports), server.serverId, server.name, false,
                                           network::permits(server.permissions, network::Permission::manageServer),
                                           this)) {
  invite_->start();
}

void ServerInvitePageModel::back() { popLater(this, router_); }

ChannelOverridesPageModel::ChannelOverridesPageModel(ServersEnv env, QPointer<navigation::Router> router,
                                                     navigation::ChannelRouteArgs channel,
                                                     std::unique_ptr<ChannelOverridesBloc> bloc, QObject* parent)
    : QObject(parent),
      router_(std::move(router)),
      channel_(std::move(channel)),
      dense_(env.desktop()),
      bloc_(std::move(bloc)) {
  // With no holder there is no body either, and `body()` answers null. `env` is moved only here,
  // after `dense_` has been read from it.
  if (!bloc_) return;
  body_ = std::make_unique<ChannelOverridesBodyModel>(std::move(env), bloc_.get(), dense_);
  body_->setPageRouter(router_);
}

ChannelOverridesPageModel::~ChannelOverridesPageModel() {
  // The body works on a raw pointer to the holder, so it goes before the holder closes.
  body_.reset();
  if (bloc_) bloc_->close();
}

void ChannelOverridesPageModel::back() { popLater(this, router_); }

OverrideFormPageModel::OverrideFormPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                                             QObject* parent)
    : QObject(parent), link_(this, std::move(router), push), form_(link_.form<OverrideFormModel>()) {
  // A push that carries no form of this type leaves `form()` null and nothing to connect.
  if (!form_) return;
  // Save answers true; nothing else answers.
  connect(form_, &OverrideFormModel::closeRequested, this, [this](bool saved) {
    if (saved) link_.answer(true);
  });
}

}  // namespace ravok::servers
