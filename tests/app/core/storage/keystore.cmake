ravok_add_test(NAME storage_keystore_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/draft_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_secure_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secure_storage_queue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/token_storage_test.cpp)
