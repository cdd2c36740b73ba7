# One server's people: the members holder, the member list's rules and the member verbs; the
# role form and the roles page.
ravok_add_test(NAME features_servers_members_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bloc/server_members_bloc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/member_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/role_form_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/views/user_cards_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/members_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/servers_fakes.cpp ${CMAKE_CURRENT_LIST_DIR}/servers_fakes.h)
ravok_add_test(NAME features_servers_people_view_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pages/roles_page_view_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/members_page_view_test.cpp ${CMAKE_CURRENT_LIST_DIR}/members_fakes.h
  ${CMAKE_CURRENT_LIST_DIR}/views/user_card_view_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/servers_fakes.cpp ${CMAKE_CURRENT_LIST_DIR}/servers_fakes.h
  SHOTS)
# By hand under Xvfb, not by CTest: the members page over 5,000 members scrolled end to end beside a
# plain list of the same names, and the UI thread's longest hold under Ctrl+A and a bulk kick of 50.
add_executable(members_benchmark ${CMAKE_CURRENT_LIST_DIR}/pages/members_benchmark.cpp
  ${CMAKE_CURRENT_LIST_DIR}/members_fakes.h)
target_link_libraries(members_benchmark PRIVATE ravok_test_support)
