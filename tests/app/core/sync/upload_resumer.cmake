ravok_add_test(NAME core_sync_resumer_test TIMEOUT 60 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/upload_resumer_test.cpp
)
