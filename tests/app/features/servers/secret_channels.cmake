# Secret channels: the channel's holder, making one, its thread.
ravok_add_test(NAME features_servers_secret_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bloc/secret_channel_bloc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_chat_fakes.cpp ${CMAKE_CURRENT_LIST_DIR}/channel_chat_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/secret_channels/secret_channel_creation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_channels/secret_channel_readers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_channels/secret_channel_view_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/members_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/servers_fakes.cpp ${CMAKE_CURRENT_LIST_DIR}/servers_fakes.h
  SHOTS)
