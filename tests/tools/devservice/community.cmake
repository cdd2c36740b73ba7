# Community unread through the loopback service, and the service's community routes.
ravok_add_test(NAME tools_devservice_community_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/service_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/community_flow_test.cpp ${CMAKE_CURRENT_LIST_DIR}/signed_up_core.h
  LIBS ravok_devservice ravok_sync_core
  TIMEOUT 120)
