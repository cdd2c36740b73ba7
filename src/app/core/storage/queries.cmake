# Queries of the local database: messages, conversations, outbox, reactions, caches, people,
# devices, audio preferences, erasure and the daily sweep.
ravok_room_sources(
  message_queries.cpp message_queries.h
  conversation_queries.cpp conversation_queries.h
  outbox_queries.cpp outbox_queries.h
)
ravok_room_sources(
  reaction_queries.cpp reaction_queries.h
  community_cache.cpp community_cache.h
  face_directory_store.cpp face_directory_store.h
  people_queries.cpp people_queries.h
  device_queries.cpp device_queries.h
  audio_prefs.cpp audio_prefs.h
  erasure.cpp erasure.h
  daily_sweep.cpp daily_sweep.h
)
