ravok_add_test(NAME network_http_test TIMEOUT 120 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/account_api_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_exception_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_test_support.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_session_tokens.h
  ${CMAKE_CURRENT_LIST_DIR}/resource_api_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server_api_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/token_session_test.cpp
)
