ravok_add_test(NAME network_http_test TIMEOUT 120 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/api_exception_test.cpp
)
