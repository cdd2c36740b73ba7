# A secret channel (its holder is in bloc/): making one (its readers, then its name), who reads it
# and changing that, and its thread: the rows, the view's model and the route page.
ravok_room_sources(
  secret_channel_creation.cpp secret_channel_creation.h
  secret_channel_readers.cpp secret_channel_readers.h
  secret_message_rows.cpp secret_message_rows.h
  secret_channel_view.cpp secret_channel_view.h
  secret_channel_page.cpp secret_channel_page.h
)
