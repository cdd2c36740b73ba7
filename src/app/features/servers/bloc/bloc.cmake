# The room's state holders: the server list, the workspace's choice and the badges; joining a
# server; one server's channels, members, roles and the ladder's lists; a channel's exceptions; a
# text channel's holder by topic (paging and live events, sending, commands, read positions, files,
# names); a secret channel's holder.
ravok_room_sources(
  server_list_bloc.cpp server_list_bloc.h
  server_workspace_cubit.cpp server_workspace_cubit.h
  server_badges_cubit.cpp server_badges_cubit.h
  join_server_bloc.cpp join_server_bloc.h
  server_channels_bloc.cpp server_channels_bloc.h
  server_members_bloc.cpp server_members_bloc.h
  server_roles_bloc.cpp server_roles_bloc.h
  ladder_list_bloc.cpp ladder_list_bloc.h
  channel_overrides_bloc.cpp channel_overrides_bloc.h
  channel_chat_bloc.cpp channel_chat_bloc.h
  channel_chat_state.cpp channel_chat_state.h
  channel_chat_attachments.cpp
  channel_chat_commands.cpp
  channel_chat_names.cpp
  channel_chat_paging.cpp
  channel_chat_reads.cpp
  channel_chat_sending.cpp
  secret_channel_bloc.cpp secret_channel_bloc.h
)
