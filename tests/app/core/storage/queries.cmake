# Tests of the queries of the local database.
ravok_add_test(NAME storage_queries_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/query_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/message_queries_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conversation_queries_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outbox_queries_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reaction_queries_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/community_cache_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/face_directory_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/people_queries_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_queries_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_prefs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/erasure_test.cpp
  LIBS PkgConfig::SQLITE3
  TIMEOUT 120)
