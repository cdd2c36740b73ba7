# Community unread: the in-memory store of unread channels and mentions, and the sync that fills it.
ravok_room_sources(
  community_unread_store.cpp community_unread_store.h
  community_unread_sync.cpp community_unread_sync.h
  viewed_threads.h
)
