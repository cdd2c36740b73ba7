# A text channel on screen: the view's model, the message list, the attachment tile, the mention
# picker and plain mention text, and the view itself with its pictures.
ravok_add_test(NAME features_channel_view_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/channel_chat/channel_attachment_tile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_chat/channel_mention_picker_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_chat/channel_message_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_chat/channel_view_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_chat/channel_view_test.cpp
  SHOTS)
# Run by hand (see their headers): the channel page scrolled over 100,000 messages, and a mention
# keystroke over 5,000 members.
add_executable(channel_page_benchmark ${CMAKE_CURRENT_LIST_DIR}/channel_chat/channel_page_benchmark.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_chat_fakes.cpp ${CMAKE_CURRENT_LIST_DIR}/channel_chat_fakes.h)
target_link_libraries(channel_page_benchmark PRIVATE ravok_bench_support)
add_executable(channel_mention_benchmark ${CMAKE_CURRENT_LIST_DIR}/channel_chat/channel_mention_benchmark.cpp)
target_link_libraries(channel_mention_benchmark PRIVATE ravok_bench_support)
