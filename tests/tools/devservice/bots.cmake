# Bots on the loopback service: makers and their bots, secret keys, the bot gateway and the test
# bot, through the REST routes and real sync cores.
ravok_add_test(NAME tools_devservice_bots_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/service_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/servers_fixture.h ${CMAKE_CURRENT_LIST_DIR}/signed_up_core.h
    ${CMAKE_CURRENT_LIST_DIR}/bot_maker_test.cpp ${CMAKE_CURRENT_LIST_DIR}/bot_flow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bot_server_test.cpp
  LIBS ravok_devservice ravok_sync_core
  TIMEOUT 120)
target_compile_definitions(tools_devservice_bots_test PRIVATE RAVOK_TESTBOT="$<TARGET_FILE:ravok-testbot>")
add_dependencies(tools_devservice_bots_test ravok-testbot)
