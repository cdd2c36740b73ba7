# A text channel on screen: the channel view's model with the composer's adapter, and the mention
# picker's state.
ravok_room_sources(
  channel_mention_picker.cpp channel_mention_picker.h
  channel_message_list.cpp channel_message_list.h
  channel_mention_text.cpp channel_mention_text.h
  channel_attachment_tile.cpp channel_attachment_tile.h
  channel_view_model.cpp channel_view_model.h
  channel_page_model.cpp channel_page_model.h
  routed_channel.cpp routed_channel.h
)
