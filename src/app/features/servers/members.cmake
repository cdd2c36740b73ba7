# One server's people: members, bans and roles, what the member list shows of them, and what a
# member can do to another; the role form and the roles page's rules.
ravok_room_sources(
  bloc/server_members_bloc.cpp bloc/server_members_bloc.h
  member_rules.cpp member_rules.h
  member_verbs.cpp member_verbs.h
  role_form.cpp role_form.h
  roles_page_rules.cpp roles_page_rules.h
  roles_page_model.cpp roles_page_model.h
  members_page_model.cpp members_page_model.h
  user_cards.cpp user_cards.h
  friend_verb.cpp friend_verb.h
  server_user_cards.cpp server_user_cards.h
)
