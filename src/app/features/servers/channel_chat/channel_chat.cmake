# A text channel (its holder is in bloc/): the holder's rows and their rules, its ports and the
# channel quote helpers; on screen, what a text and a secret channel's body hold alike, the channel view's model with the composer's adapter, the
# message list, the attachment tile, the mention picker and plain mention text, and the route page.
ravok_room_sources(
  channel_chat_ports.cpp channel_chat_ports.h
  channel_chat_row.cpp channel_chat_row.h
  channel_row_rules.cpp channel_row_rules.h
  channel_rows.cpp channel_rows.h
  channel_view_basics.h
  channel_view_model.cpp channel_view_model.h
  channel_message_list.cpp channel_message_list.h
  channel_attachment_tile.cpp channel_attachment_tile.h
  channel_mention_picker.cpp channel_mention_picker.h
  channel_mention_text.cpp channel_mention_text.h
  channel_page_model.cpp channel_page_model.h
)
