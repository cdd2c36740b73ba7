# The route pages and the bodies they host: the servers branch and the workspace of a wide window,
# one server's page, its invite and a channel's exceptions; the members page with the member list's
# rules; the roles page, its rules and the role form; the bodies of joining and creating a server
# and of the invite with its friends list; and what a channel's route page keeps of its channel.
ravok_room_sources(
  server_list_page_model.cpp server_list_page_model.h
  server_workspace_view_model.cpp server_workspace_view_model.h
  server_page_model.cpp server_page_model.h
  server_route_pages.cpp server_route_pages.h
  members_page_model.cpp members_page_model.h
  member_rules.cpp member_rules.h
  roles_page_model.cpp roles_page_model.h
  roles_page_rules.cpp roles_page_rules.h
  role_form.cpp role_form.h
  join_server_view_model.cpp join_server_view_model.h
  create_server_view_model.cpp create_server_view_model.h
  invite_view_model.cpp invite_view_model.h
  invite_friends.cpp invite_friends.h
  channel_overrides_views.cpp channel_overrides_views.h
  override_texts.cpp override_texts.h
  routed_channel.cpp routed_channel.h
)
