#pragma once
// The factories of the per-server and per-channel holders that the server screens make: every
// call makes a new holder, which the caller owns and closes. The app fills them from its service
// registry (each factory reads its services when called); tests fill them with fakes. The secret
// channel holders come with their screens, and their regions show stand-ins meanwhile.
//
// Main thread.

#include <functional>
#include <memory>
#include <optional>

#include "core/navigation/route_args.h"
#include "core/storage/app_database.h"
#include "features/servers/bloc/channel_chat_bloc.h"
#include "features/servers/bloc/channel_overrides_bloc.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/bloc/server_roles_bloc.h"

namespace ravok::servers {

struct ServerBlocs {
  using MembersFactory = std::function<std::unique_ptr<ServerMembersBloc>(
      const QString& serverId, const std::optional<network::Permissions>& permissions)>;

  storage::AppDatabase* database = nullptr;
  std::function<std::unique_ptr<ServerChannelsBloc>(const navigation::ServerRouteArgs&)> channelsFor = {};
  std::function<std::shared_ptr<ChannelChatBloc>(const navigation::ChannelRouteArgs&)> channelChatFor = {};
  std::function<std::unique_ptr<ServerRolesBloc>(const navigation::ServerRouteArgs&)> rolesFor = {};
  MembersFactory membersFor = {};
  std::function<std::unique_ptr<ChannelOverridesBloc>(const navigation::ChannelRouteArgs&)> overridesFor = {};
};

}  // namespace ravok::servers
