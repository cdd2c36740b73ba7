# A program of its own: it checks what the process maps before and after the first secure request.
ravok_add_test(NAME network_lazy_start_test TIMEOUT 120 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lazy_start_test.cpp
)
