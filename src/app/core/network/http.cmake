# The HTTP client of the service, its errors, signals, records and resource clients.
target_sources(ravok_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/auth_api.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_api.h
  ${CMAKE_CURRENT_LIST_DIR}/user_api.cpp ${CMAKE_CURRENT_LIST_DIR}/user_api.h
  ${CMAKE_CURRENT_LIST_DIR}/app_update.cpp ${CMAKE_CURRENT_LIST_DIR}/app_update.h
  ${CMAKE_CURRENT_LIST_DIR}/attachment_api.cpp ${CMAKE_CURRENT_LIST_DIR}/attachment_api.h
  ${CMAKE_CURRENT_LIST_DIR}/calls_api.cpp ${CMAKE_CURRENT_LIST_DIR}/calls_api.h
  ${CMAKE_CURRENT_LIST_DIR}/conversation_api.cpp ${CMAKE_CURRENT_LIST_DIR}/conversation_api.h
  ${CMAKE_CURRENT_LIST_DIR}/friend_api.cpp ${CMAKE_CURRENT_LIST_DIR}/friend_api.h
  ${CMAKE_CURRENT_LIST_DIR}/invite_api.cpp ${CMAKE_CURRENT_LIST_DIR}/invite_api.h
  ${CMAKE_CURRENT_LIST_DIR}/report_api.cpp ${CMAKE_CURRENT_LIST_DIR}/report_api.h
  ${CMAKE_CURRENT_LIST_DIR}/server_invite_api.cpp ${CMAKE_CURRENT_LIST_DIR}/server_invite_api.h
  ${CMAKE_CURRENT_LIST_DIR}/api_base_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_client.cpp ${CMAKE_CURRENT_LIST_DIR}/api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/api_client_module.cpp ${CMAKE_CURRENT_LIST_DIR}/api_client_module.h
  ${CMAKE_CURRENT_LIST_DIR}/api_exception.cpp ${CMAKE_CURRENT_LIST_DIR}/api_exception.h
  ${CMAKE_CURRENT_LIST_DIR}/api_headers.cpp ${CMAKE_CURRENT_LIST_DIR}/api_headers.h
  ${CMAKE_CURRENT_LIST_DIR}/channel_message_records.cpp ${CMAKE_CURRENT_LIST_DIR}/channel_message_records.h
  ${CMAKE_CURRENT_LIST_DIR}/json_read.cpp ${CMAKE_CURRENT_LIST_DIR}/json_read.h
  ${CMAKE_CURRENT_LIST_DIR}/resource_support.h
  ${CMAKE_CURRENT_LIST_DIR}/server_api.cpp ${CMAKE_CURRENT_LIST_DIR}/server_api.h
  ${CMAKE_CURRENT_LIST_DIR}/server_permissions.cpp ${CMAKE_CURRENT_LIST_DIR}/server_permissions.h
  ${CMAKE_CURRENT_LIST_DIR}/server_records.cpp ${CMAKE_CURRENT_LIST_DIR}/server_records.h
  ${CMAKE_CURRENT_LIST_DIR}/session_events.cpp ${CMAKE_CURRENT_LIST_DIR}/session_events.h
  ${CMAKE_CURRENT_LIST_DIR}/session_tokens.h
  ${CMAKE_CURRENT_LIST_DIR}/token_session.h
)
# Only this source sees the build's service address.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/api_base_url.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "RAVOK_API_BASE_URL=\"${RAVOK_API_BASE_URL}\"")
