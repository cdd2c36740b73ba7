# The real-time socket: connection, channel, frame catalogue and the connectivity monitor it follows.
target_sources(ravok_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/connectivity_monitor.cpp ${CMAKE_CURRENT_LIST_DIR}/connectivity_monitor.h
  ${CMAKE_CURRENT_LIST_DIR}/ws_events.cpp ${CMAKE_CURRENT_LIST_DIR}/ws_events.h
  ${CMAKE_CURRENT_LIST_DIR}/ws_channel.cpp ${CMAKE_CURRENT_LIST_DIR}/ws_channel.h
  ${CMAKE_CURRENT_LIST_DIR}/ws_manager.cpp ${CMAKE_CURRENT_LIST_DIR}/ws_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/ws_messages.cpp ${CMAKE_CURRENT_LIST_DIR}/ws_messages.h
)
