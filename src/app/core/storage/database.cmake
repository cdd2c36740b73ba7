# The local database: engine, transactions, watch queries, tables and migrations.
target_sources(ravok_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_database.cpp ${CMAKE_CURRENT_LIST_DIR}/app_database.h
  ${CMAKE_CURRENT_LIST_DIR}/database_hooks.h
  ${CMAKE_CURRENT_LIST_DIR}/schema.cpp ${CMAKE_CURRENT_LIST_DIR}/schema.h
  ${CMAKE_CURRENT_LIST_DIR}/sql.cpp ${CMAKE_CURRENT_LIST_DIR}/sql.h
  ${CMAKE_CURRENT_LIST_DIR}/storage_paths.cpp ${CMAKE_CURRENT_LIST_DIR}/storage_paths.h
  ${CMAKE_CURRENT_LIST_DIR}/tables.cpp ${CMAKE_CURRENT_LIST_DIR}/tables.h
)
