# Queries of the local database: messages, conversations, outbox, reactions, caches, people,
# devices, audio preferences, erasure and the daily sweep.
target_sources(ravok_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/message_queries.cpp ${CMAKE_CURRENT_LIST_DIR}/message_queries.h
  ${CMAKE_CURRENT_LIST_DIR}/conversation_queries.cpp ${CMAKE_CURRENT_LIST_DIR}/conversation_queries.h
  ${CMAKE_CURRENT_LIST_DIR}/outbox_queries.cpp ${CMAKE_CURRENT_LIST_DIR}/outbox_queries.h
)
