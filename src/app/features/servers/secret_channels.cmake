# Secret channels: the channel's state holder, making one (its readers and its name).
ravok_room_sources(
  bloc/secret_channel_bloc.cpp bloc/secret_channel_bloc.h
  secret_channel_creation.cpp secret_channel_creation.h
  secret_channel_readers.cpp secret_channel_readers.h
)
