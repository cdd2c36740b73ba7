# A text channel on screen: the mention picker's state and the channel view's model.
ravok_add_test(NAME features_channel_view_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/channel_attachment_tile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_mention_picker_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_message_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_view_model_test.cpp
)
