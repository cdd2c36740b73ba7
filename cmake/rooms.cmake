# Rooms of the app library: each folder of src/app/layers.txt builds as its own static library that
# links only the rooms its line names, and the one shared library ravok_app links them all whole.
#
# A room's CMakeLists.txt, or a fragment `<unit>.cmake` beside it, adds its sources with
#   ravok_room_sources(<files...>)
# (paths relative to that file); the first call creates the room's target, ravok_<name>, named after
# the folder without "core/" and with "/" as "_" (core/storage → ravok_storage, shared/text →
# ravok_shared_text, features/chat → ravok_features_chat). Anything else a room needs (a private library, a source's definitions) goes
# on that target.

set(RAVOK_APP_SOURCE_DIR ${PROJECT_SOURCE_DIR}/src/app)
find_program(RAVOK_CXXFILT NAMES c++filt REQUIRED)
set(RAVOK_LAYER_TABLE ${RAVOK_APP_SOURCE_DIR}/layers.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RAVOK_LAYER_TABLE})

# What every room compiles against: the app's include roots and the libraries of the stack.
add_library(ravok_app_deps INTERFACE)
target_include_directories(ravok_app_deps INTERFACE ${RAVOK_APP_SOURCE_DIR} ${PROJECT_BINARY_DIR}/src/app)
target_link_libraries(ravok_app_deps INTERFACE ravok_build_version
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::Network Qt6::WebSockets Qt6::DBus
  QCoro6::Core QCoro6::Network QCoro6::WebSockets QCoro6::Qml
  PkgConfig::SODIUM PkgConfig::SQLITE3 OpenSSL::Crypto)

# Reads the table into RAVOK_ROOM_ORDER (rows, lowest first) and RAVOK_ROOM_BELOW_<row> (what the row may
# include, "*" expanded).
function(ravok_read_layer_table)
  file(STRINGS ${RAVOK_LAYER_TABLE} lines)
  set(order)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields row)
    if(fields STREQUAL "*")
      set(fields ${order})
    endif()
    foreach(below IN LISTS fields)
      if(NOT below IN_LIST order)
        message(FATAL_ERROR "layers.txt: ${row} names ${below}, which is not a room above it")
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY RAVOK_ROOM_BELOW_${row} "${fields}")
    list(APPEND order ${row})
  endforeach()
  set_property(GLOBAL PROPERTY RAVOK_ROOM_ORDER "${order}")
endfunction()
ravok_read_layer_table()

# The room of a folder under src/app, and the row of the table that holds for it.
function(ravok_room_of dir room_var row_var)
  file(RELATIVE_PATH rel ${RAVOK_APP_SOURCE_DIR} ${dir})
  if(rel MATCHES "^((core|shared|features)/[^/]+)")
    set(room ${CMAKE_MATCH_1})
  elseif(rel MATCHES "^([^/]+)")
    set(room ${CMAKE_MATCH_1})
  else()
    message(FATAL_ERROR "${dir} is not inside a room of src/app")
  endif()
  get_property(order GLOBAL PROPERTY RAVOK_ROOM_ORDER)
  if(room IN_LIST order)
    set(row ${room})
  elseif(room MATCHES "^features/" AND "features/*" IN_LIST order)
    set(row "features/*")
  else()
    message(FATAL_ERROR "${room} has no line in src/app/layers.txt: add one saying what it may include")
  endif()
  set(${room_var} ${room} PARENT_SCOPE)
  set(${row_var} ${row} PARENT_SCOPE)
endfunction()

function(ravok_room_target room out_var)
  string(REGEX REPLACE "^core/" "" name ${room})
  string(REPLACE "/" "_" name ${name})
  set(${out_var} ravok_${name} PARENT_SCOPE)
endfunction()

# Adds sources (relative to the calling file) to the room of the calling file's folder.
function(ravok_room_sources)
  ravok_room_of(${CMAKE_CURRENT_LIST_DIR} room row)
  ravok_room_target(${room} target)
  if(NOT TARGET ${target})
    get_property(apart GLOBAL PROPERTY RAVOK_ROOM_APART_${room})
    if(apart)
      add_library(${target} SHARED)
      target_link_libraries(${target} PUBLIC ravok_app)
      set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/app)
    else()
      add_library(${target} STATIC)
      target_link_libraries(${target} PUBLIC ravok_app_deps)
    endif()
    set_property(GLOBAL APPEND PROPERTY RAVOK_ROOMS ${room})
    set_property(GLOBAL PROPERTY RAVOK_ROOM_ROW_${room} ${row})
  endif()
  set(sources)
  foreach(source IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${CMAKE_CURRENT_LIST_DIR}/${source})
    endif()
    list(APPEND sources ${source})
  endforeach()
  target_sources(${target} PRIVATE ${sources})
endfunction()

# Marks the calling folder's room as one the app loads when first needed instead of linking it (the
# call media engine, which brings GStreamer): call it before the room's sources. Its library is then
# a shared one, lib<target>.so beside the app's, over the app's library for the rooms below it (one
# copy of each in the process); neither the app nor a room above it links it, so a start never maps
# it. The app opens it at run time; tests link it.
function(ravok_room_apart)
  ravok_room_of(${CMAKE_CURRENT_LIST_DIR} room row)
  set_property(GLOBAL PROPERTY RAVOK_ROOM_APART_${room} TRUE)
endfunction()

# Links each room to the rooms below it that exist, and all of them into `app`, whole (their objects are
# the library's, used or not), highest first so that no archive has to appear twice on the line. A
# room set apart (ravok_room_apart) is linked by neither.
function(ravok_link_rooms app)
  get_property(rooms GLOBAL PROPERTY RAVOK_ROOMS)
  get_property(order GLOBAL PROPERTY RAVOK_ROOM_ORDER)
  set(linked)
  foreach(row IN LISTS order)
    foreach(room IN LISTS rooms)
      get_property(room_row GLOBAL PROPERTY RAVOK_ROOM_ROW_${room})
      if(NOT room_row STREQUAL row)
        continue()
      endif()
      ravok_room_target(${room} target)
      ravok_keep_moc_fresh(${target})
      get_property(apart GLOBAL PROPERTY RAVOK_ROOM_APART_${room})
      if(apart)
        continue()  # the rooms below it come with the app's library
      endif()
      get_property(below GLOBAL PROPERTY RAVOK_ROOM_BELOW_${row})
      foreach(lower IN LISTS below)
        ravok_room_target(${lower} lower_target)
        get_property(lower_apart GLOBAL PROPERTY RAVOK_ROOM_APART_${lower})
        if(TARGET ${lower_target} AND NOT lower_apart)
          target_link_libraries(${target} PUBLIC ${lower_target})
        endif()
      endforeach()
      list(PREPEND linked ${target})
    endforeach()
  endforeach()
  set(inputs $<TARGET_OBJECTS:${app}>)
  foreach(target IN LISTS linked)
    set_property(TARGET ${app} PROPERTY LINK_LIBRARY_OVERRIDE_${target} WHOLE_ARCHIVE)
    list(APPEND inputs $<TARGET_FILE:${target}>)
  endforeach()
  target_link_libraries(${app} PRIVATE ${linked})
  # Only what can be named from outside stays exported (cmake/app_export_map.sh says what), read
  # from the library's own inputs just before each link; the relative relocations that remain are
  # packed into a table a fraction of their size, which the loader reads whole at every start.
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${app}_exports.map)
  add_custom_command(TARGET ${app} PRE_LINK
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/app_export_map.sh ${map} ${CMAKE_NM} ${RAVOK_CXXFILT} ${inputs}
    COMMAND_EXPAND_LISTS VERBATIM)
  set_property(TARGET ${app} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/app_export_map.sh)
  target_link_options(${app} PRIVATE -Wl,--version-script=${map})
  if(RAVOK_START_ORDER)
    # Without packed relative relocations: lld 14 cannot mark the library as needing glibc's
    # support for them, and glibc refuses the table without that mark.
    target_link_options(${app} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${RAVOK_START_ORDER}
                        -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${app} APPEND PROPERTY LINK_DEPENDS ${RAVOK_START_ORDER})
  elseif(NOT RAVOK_DEV_LLD)
    # lld 14 does not know the option at all (a debug tree links with it).
    target_link_options(${app} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()

function(ravok_qml_header_folders target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.h$")
      get_filename_component(header ${source} ABSOLUTE BASE_DIR ${source_dir})
      get_filename_component(folder ${header} DIRECTORY)
      list(APPEND folders ${folder})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  target_include_directories(${target} PRIVATE ${folders})
endfunction()

# Gives a library (a room, or a test's own) its QML module, built into the library: qmlcachegen
# compiles its files, `import <URI>` finds it under qrc:/qt/qml, and its types register when the
# library's objects are linked (whole, for a static one): no plugin to import. Call it after the
# library's first sources. Files are aliased to their file names, so a
# module's QML may sit in subfolders. The module's folder in the build tree is under src/app/qml, where
# every module of the app is, and where qmllint and qmlcachegen look for the modules it imports.
#   ravok_qml_module(<target> URI <Ravok.Area> QML_FILES <files...> [RESOURCES <files...>]
#                    [DEPENDENCIES <modules...>])
function(ravok_qml_module target)
  cmake_parse_arguments(M "" "URI" "QML_FILES;RESOURCES;DEPENDENCIES" ${ARGN})
  # The type registration includes the headers of QML_ELEMENT types by their file name alone: their
  # folders join the include path once the whole tree is read, as a room's units in its subfolders
  # add sources after this call.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL ravok_qml_header_folders [[${target}]])")
  set(qml_root ${PROJECT_BINARY_DIR}/src/app/qml)
  string(REPLACE "." "/" module_path ${M_URI})
  foreach(file IN LISTS M_QML_FILES)
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  qt_add_qml_module(${target}
    URI ${M_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${qml_root}/${module_path}
    NO_PLUGIN
    QML_FILES ${M_QML_FILES}
    RESOURCES ${M_RESOURCES}
    DEPENDENCIES ${M_DEPENDENCIES}
  )
  # g++ warns under ThreadSanitizer of the atomic fence inside Qt's Q_GLOBAL_STATIC, which every
  # file qmlcachegen writes expands: not our code, and not ours to change. A static library's cache
  # loader is built in an object library of its own.
  if(RAVOK_SANITIZE_THREAD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/")
    if(sources)
      set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-tsan)
    endif()
    if(TARGET ${target}_qmlcache)
      target_compile_options(${target}_qmlcache PRIVATE -Wno-tsan)
    endif()
  endif()
endfunction()
