ravok_add_test(NAME network_bots_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/api_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_session_tokens.h
  ${CMAKE_CURRENT_LIST_DIR}/bot_api_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bot_command_records_test.cpp
)
