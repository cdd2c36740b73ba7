# The HTTP client of the service, its errors, signals, records and resource clients.
ravok_room_sources(
  auth_api.cpp auth_api.h
  user_api.cpp user_api.h
  app_update.cpp app_update.h
  attachment_api.cpp attachment_api.h
  calls_api.cpp calls_api.h
  conversation_api.cpp conversation_api.h
  friend_api.cpp friend_api.h
  invite_api.cpp invite_api.h
  report_api.cpp report_api.h
  server_invite_api.cpp server_invite_api.h
  api_base_url.cpp
  api_client.cpp api_client.h
  api_client_module.cpp api_client_module.h
  api_exception.cpp api_exception.h
  api_headers.cpp api_headers.h
  channel_commands_api.cpp channel_commands_api.h
  channel_message_records.cpp channel_message_records.h
  resource_support.h
  server_api.cpp server_api.h
  server_permissions.cpp server_permissions.h
  server_records.cpp server_records.h
  session_events.cpp session_events.h
  session_tokens.h
  token_session.h
)
# Only this source sees the build's service address.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/api_base_url.cpp TARGET_DIRECTORY ravok_network APPEND PROPERTY
  COMPILE_DEFINITIONS "RAVOK_API_BASE_URL=\"${RAVOK_API_BASE_URL}\"")
