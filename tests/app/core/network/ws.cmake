ravok_add_test(NAME network_ws_test TIMEOUT 120 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ws_channel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ws_events_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ws_manager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ws_messages_test.cpp
)
