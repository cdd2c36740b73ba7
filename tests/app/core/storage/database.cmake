# Tests of the local database engine, its tables and migrations.
ravok_add_test(NAME storage_database_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_database_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database_fixture.h
  LIBS PkgConfig::SQLITE3
  TIMEOUT 120)
