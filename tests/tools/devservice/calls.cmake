# Call and voice signalling through real sync cores and the loopback service's relay.
ravok_add_test(NAME tools_devservice_calls_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/service_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/servers_fixture.h ${CMAKE_CURRENT_LIST_DIR}/signed_up_core.h
    ${CMAKE_CURRENT_LIST_DIR}/call_signal_flow_test.cpp
  LIBS ravok_devservice ravok_sync_core
  TIMEOUT 180)
