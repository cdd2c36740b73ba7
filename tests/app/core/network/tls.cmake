ravok_add_test(NAME network_tls_test TIMEOUT 120 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/service_tls_test.cpp
)
