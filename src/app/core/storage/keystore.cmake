# The secure key store, its queue, session values, key names and drafts.
ravok_room_sources(
  draft_store.cpp draft_store.h
  file_secure_store.cpp file_secure_store.h
  storage_log.h
  keychain_secrets.h
  secret_service.h
  store_keys.h
  secure_storage_queue.cpp secure_storage_queue.h
  secure_store.cpp secure_store.h
  token_storage.cpp token_storage.h
)
# The platform's secret service client. libsecret's headers only: the client opens the library
# at its first look-up (linux/secret_service.cpp).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  ravok_room_sources(linux/secret_service.cpp)
  target_include_directories(ravok_storage PRIVATE ${LIBSECRET_INCLUDE_DIRS})
  target_link_libraries(ravok_storage PRIVATE ${CMAKE_DL_LIBS})
endif()
