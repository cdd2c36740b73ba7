# A text channel on screen: the view's model, the message list, the attachment tile, the mention
# picker and plain mention text, and the view itself with its pictures.
ravok_add_test(NAME features_channel_view_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/channel_attachment_tile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_mention_picker_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_message_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_view_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_view_test.cpp
  SHOTS)
