ravok_add_test(NAME core_sync_unread_test TIMEOUT 120 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/community_unread_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/community_unread_sync_test.cpp
)
