# The background push handler's acknowledgement and wake sockets against the loopback service.
ravok_add_test(NAME tools_devservice_background_ack_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/service_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/background_ack_test.cpp ${CMAKE_CURRENT_LIST_DIR}/signed_up_core.h
  LIBS ravok_devservice ravok_sync_core
  TIMEOUT 60)
