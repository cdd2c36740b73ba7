# A text channel's state holder: its rows and their rules, its ports, and the holder by topic
# (paging and live events, sending, commands, read positions, files, names).
ravok_room_sources(
  channel_chat_ports.cpp channel_chat_ports.h
  channel_chat_row.cpp channel_chat_row.h
  channel_row_rules.cpp channel_row_rules.h
  channel_rows.cpp channel_rows.h
  bloc/channel_chat_attachments.cpp
  bloc/channel_chat_bloc.cpp bloc/channel_chat_bloc.h
  bloc/channel_chat_commands.cpp
  bloc/channel_chat_names.cpp
  bloc/channel_chat_paging.cpp
  bloc/channel_chat_reads.cpp
  bloc/channel_chat_sending.cpp
  bloc/channel_chat_state.cpp bloc/channel_chat_state.h
)
