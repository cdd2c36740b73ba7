# The local database: engine, transactions, watch queries, tables and migrations.
ravok_room_sources(
  app_database.cpp app_database.h
  database_hooks.h
  schema.cpp schema.h
  row_rewrites.h
  sql.cpp sql.h
  storage_paths.cpp storage_paths.h
  tables.cpp tables.h
)
