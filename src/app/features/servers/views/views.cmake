# The lists, rows, sheets and menus of the server screens: the server list and a server's channel
# list, the server menu and its overflow button, the channel and member verbs, the move and join
# sheets, the voice roster rows, the user cards with the friend verb, and a channel's notification
# bell with its popover.
ravok_room_sources(
  server_list_view_model.cpp server_list_view_model.h
  channel_list_model.cpp channel_list_model.h
  server_menu.cpp server_menu.h
  server_overflow_button.cpp server_overflow_button.h
  channel_verbs.cpp channel_verbs.h
  member_verbs.cpp member_verbs.h
  move_to_channel_sheet.cpp move_to_channel_sheet.h
  voice_join_sheet.cpp voice_join_sheet.h
  voice_roster.cpp voice_roster.h
  voice_roster_views.cpp voice_roster_views.h
  user_cards.cpp user_cards.h
  server_user_cards.cpp server_user_cards.h
  channel_user_cards.cpp channel_user_cards.h
  friend_verb.cpp friend_verb.h
  notification_level_views.cpp notification_level_views.h
)
