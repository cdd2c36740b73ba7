# Servers on the loopback service: effective permissions through real sync cores, roles and their
# ladder, members, channels, history, reactions, test bots and doorbells, the administration
# routes' refusals, the control lines, and the roles state holder against the service.
ravok_add_test(NAME tools_devservice_servers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/service_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/servers_fixture.h ${CMAKE_CURRENT_LIST_DIR}/signed_up_core.h
    ${CMAKE_CURRENT_LIST_DIR}/server_admin_test.cpp ${CMAKE_CURRENT_LIST_DIR}/server_flow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_permission_test.cpp
  LIBS ravok_devservice ravok_sync_core
  TIMEOUT 180)
