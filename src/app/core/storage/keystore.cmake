# The secure key store, its queue, session values, key names and drafts.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_sources(ravok_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/draft_store.cpp ${CMAKE_CURRENT_LIST_DIR}/draft_store.h
  ${CMAKE_CURRENT_LIST_DIR}/file_secure_store.cpp ${CMAKE_CURRENT_LIST_DIR}/file_secure_store.h
  ${CMAKE_CURRENT_LIST_DIR}/keychain_secrets.h
  ${CMAKE_CURRENT_LIST_DIR}/secret_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secure_storage_queue.cpp ${CMAKE_CURRENT_LIST_DIR}/secure_storage_queue.h
  ${CMAKE_CURRENT_LIST_DIR}/secure_store.cpp ${CMAKE_CURRENT_LIST_DIR}/secure_store.h
  ${CMAKE_CURRENT_LIST_DIR}/token_storage.cpp ${CMAKE_CURRENT_LIST_DIR}/token_storage.h
)
target_link_libraries(ravok_app PRIVATE PkgConfig::LIBSECRET)
