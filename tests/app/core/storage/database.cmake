# Tests of the local database engine, its tables and migrations.
ravok_add_test(NAME storage_database_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_database_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/schema_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage_paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tables_test.cpp
  LIBS PkgConfig::SQLITE3
  TIMEOUT 120)

# Figures run by hand; not registered with CTest.
add_executable(storage_database_benchmark ${CMAKE_CURRENT_LIST_DIR}/database_benchmark.cpp)
target_link_libraries(storage_database_benchmark PRIVATE ravok_bench_support)
