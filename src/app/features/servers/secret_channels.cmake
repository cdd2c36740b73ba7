# Secret channels: the channel's state holder, making one (its readers and its name), its thread
# (the rows, the view's model and the route page).
ravok_room_sources(
  bloc/secret_channel_bloc.cpp bloc/secret_channel_bloc.h
  secret_channel_creation.cpp secret_channel_creation.h
  secret_channel_readers.cpp secret_channel_readers.h
  secret_message_rows.cpp secret_message_rows.h
  secret_channel_view.cpp secret_channel_view.h
  secret_channel_page.cpp secret_channel_page.h
)
