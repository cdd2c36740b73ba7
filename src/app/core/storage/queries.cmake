# Queries of the local database: messages, conversations, outbox, reactions, caches, people,
# devices, audio preferences, erasure and the daily sweep.
target_sources(ravok_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/message_queries.cpp ${CMAKE_CURRENT_LIST_DIR}/message_queries.h
  ${CMAKE_CURRENT_LIST_DIR}/conversation_queries.cpp ${CMAKE_CURRENT_LIST_DIR}/conversation_queries.h
  ${CMAKE_CURRENT_LIST_DIR}/outbox_queries.cpp ${CMAKE_CURRENT_LIST_DIR}/outbox_queries.h
)
target_sources(ravok_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/reaction_queries.cpp ${CMAKE_CURRENT_LIST_DIR}/reaction_queries.h
  ${CMAKE_CURRENT_LIST_DIR}/community_cache.cpp ${CMAKE_CURRENT_LIST_DIR}/community_cache.h
  ${CMAKE_CURRENT_LIST_DIR}/face_directory_store.cpp ${CMAKE_CURRENT_LIST_DIR}/face_directory_store.h
  ${CMAKE_CURRENT_LIST_DIR}/people_queries.cpp ${CMAKE_CURRENT_LIST_DIR}/people_queries.h
  ${CMAKE_CURRENT_LIST_DIR}/device_queries.cpp ${CMAKE_CURRENT_LIST_DIR}/device_queries.h
  ${CMAKE_CURRENT_LIST_DIR}/audio_prefs.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_prefs.h
  ${CMAKE_CURRENT_LIST_DIR}/erasure.cpp ${CMAKE_CURRENT_LIST_DIR}/erasure.h
  ${CMAKE_CURRENT_LIST_DIR}/daily_sweep.cpp ${CMAKE_CURRENT_LIST_DIR}/daily_sweep.h
)
