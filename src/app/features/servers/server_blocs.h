#pragma once
// The factories of the per-server and per-channel holders that the server screens make: every
// call makes a new holder, which the caller owns and closes. The app fills them from its service
// registry (each factory reads its services when called); tests fill them with fakes.
//
// Main thread.

#include <functional>
#include <memory>
#include <optional>

#include "core/navigation/route_args.h"
#include "core/storage/app_database.h"
#include "features/servers/bloc/channel_chat_bloc.h"
#include "features/servers/bloc/channel_overrides_bloc.h"
#include "features/servers/bloc/secret_channel_bloc.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/bloc/server_roles_bloc.h"
#include "features/servers/channel_chat/channel_view_model.h"
#include "features/servers/secret_channels/secret_channel_view.h"

namespace ravok::servers {

// A text channel's body as a screen shows it: its view model over the channel's holder, and what
// the composition holds beside it (the paste door, a forward run). The screen that asked owns it;
// it must outlive the view that binds its model.
class ChannelBody : public QObject {
 public:
  using QObject::QObject;
  virtual ChannelViewModel* view() const = 0;
  // The screen let go of the body: it is off screen from now on, though it lives a moment longer.
  virtual void retire() {}
};

// A secret channel's body: its view model over the channel's holder, and what the composition
// holds beside it. The screen that asked owns it; it must outlive the view that binds its model.
class SecretChannelBody : public QObject {
 public:
  using QObject::QObject;
  virtual SecretChannelViewModel* view() const = 0;
  // The screen let go of the body: it is off screen from now on, though it lives a moment longer.
  virtual void retire() {}
};

struct ServerBlocs {
  using MembersFactory = std::function<std::unique_ptr<ServerMembersBloc>(
      const QString& serverId, const std::optional<network::Permissions>& permissions)>;

  storage::AppDatabase* database = nullptr;
  std::function<std::unique_ptr<ServerChannelsBloc>(const navigation::ServerRouteArgs&)> channelsFor = {};
  std::function<std::shared_ptr<ChannelChatBloc>(const navigation::ChannelRouteArgs&)> channelChatFor = {};
  std::function<std::unique_ptr<ServerRolesBloc>(const navigation::ServerRouteArgs&)> rolesFor = {};
  MembersFactory membersFor = {};
  std::function<std::unique_ptr<ChannelOverridesBloc>(const navigation::ChannelRouteArgs&)> overridesFor = {};
  // The body over a channel's holder; `wide` unless the window is compact.
  std::function<std::unique_ptr<ChannelBody>(std::shared_ptr<ChannelChatBloc> chat,
                                             const navigation::ChannelRouteArgs& args, bool wide)>
      channelBodyFor = {};
  std::function<std::shared_ptr<SecretChannelBloc>(const navigation::ChannelRouteArgs&)> secretChannelFor = {};
  // The body over a secret channel's holder; `wide` unless the window is compact.
  std::function<std::unique_ptr<SecretChannelBody>(std::shared_ptr<SecretChannelBloc> secret,
                                                   const navigation::ChannelRouteArgs& args, bool wide)>
      secretBodyFor = {};
};

}  // namespace ravok::servers
