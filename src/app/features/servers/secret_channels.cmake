# Secret channels: making one (its readers and its name).
ravok_room_sources(
  secret_channel_creation.cpp secret_channel_creation.h
)
