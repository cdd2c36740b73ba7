# The real-time socket: connection, channel, frame catalogue and the connectivity monitor it follows.
ravok_room_sources(
  connectivity_monitor.cpp connectivity_monitor.h
  ws_events.cpp ws_events.h
  ws_channel.cpp ws_channel.h
  ws_frames.cpp ws_frames.h
  ws_manager.cpp ws_manager.h
  ws_messages.cpp ws_messages.h
  network_log.h
)
