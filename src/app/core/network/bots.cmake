# The bots' records and clients: the command records every command list reads, and the maker's own bots.
ravok_room_sources(
  bot_api.cpp bot_api.h
  bot_command_records.cpp bot_command_records.h
)
