# The thread kit: link text, message actions and hover bar, reactions, selection across messages,
# message time, the jump, touch gestures and room signals.
ravok_room_sources(
  hover_bar.cpp hover_bar.h
  link_opener.cpp link_opener.h
  list_jump.cpp list_jump.h
  link_text.cpp link_text.h
  message_actions.cpp message_actions.h
  message_time.cpp message_time.h
  reactions.cpp reactions.h
  room_signals.cpp room_signals.h
  thread_jump.cpp thread_jump.h
  thread_selection.cpp thread_selection.h
  thread_kit_qml.cpp thread_kit_qml.h
  touch_gesture_items.cpp touch_gesture_items.h
  touch_gestures.cpp touch_gestures.h
)
list(APPEND ravok_design_qml
  qml/thread/CameraMark.qml qml/thread/CommunityRoomSheet.qml qml/thread/LinkText.qml qml/thread/LiveBadge.qml
  qml/thread/MessageHoverBar.qml qml/thread/MessageTime.qml qml/thread/QuickReactionsRow.qml
  qml/thread/ReactionChips.qml qml/thread/ReactorsSheet.qml qml/thread/RoomHeaderGlyph.qml
  qml/thread/SharerDot.qml qml/thread/SpeakingBars.qml qml/thread/SwipeToReply.qml qml/thread/ThreadSelectionArea.qml qml/thread/ThreadSignalBubble.qml)
