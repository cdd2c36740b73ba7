# A text channel's state holder over real sync cores and the loopback service: sends in either
# order of acknowledgement and echo, refusals, echoed edits, deletions and reactions, jumps and
# newer pages, the catch-up after a gap, test bots and the read position.
ravok_add_test(NAME tools_devservice_channels_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/service_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/servers_fixture.h ${CMAKE_CURRENT_LIST_DIR}/signed_up_core.h
    ${CMAKE_CURRENT_LIST_DIR}/channel_chat_flow_test.cpp ${CMAKE_CURRENT_LIST_DIR}/media_side.h
  LIBS ravok_devservice ravok_sync_core
  TIMEOUT 180)
