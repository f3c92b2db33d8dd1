# The core layers: one static library per folder, lowest first, each linked with the layers below it as the
# layer table cmake/layers.txt names them (the include check reads the same table; ARCHITECTURE.md prints
# it). The families of database/ that the table server needs (jet/, tabrix/) and the spreadsheet readers
# (sheet/) are libraries of their own, so that the server links only them.
#
# A layer marked WHOLE is linked whole-archive wherever it is linked: its classes register themselves by
# static initialisers that a plain static link would drop when nothing else names them (document classes
# through QR_IMPLEMENT_SERIAL in common/, model/, join/, input/ and database/; law kinds through
# CQrLawTypeRegistrar in laws/). The other layers register nothing and no lower layer calls up into them,
# so they link as plain archives in layer order: a call upward fails to link.
#
# qr_core pulls every layer: the programs and tests that run an analysis link it.

# qr_note_library(<target> <lower target>...): notes a library and the libraries it stands on for the symbol
# check (scripts/check_symbols.py), which reads them from QR_LIBRARY_LIST once the tree is configured: one
# line per library, its name, its archive and the libraries it links, separated by tabs.
set(QR_LIBRARY_LIST "${CMAKE_BINARY_DIR}/qr_libraries.txt")
function(qr_note_library target)
  string(JOIN "\t" lower ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QR_NOTED_LIBRARIES "${target}\t$<TARGET_FILE:${target}>\t${lower}")
endfunction()
function(qr_write_library_list)
  get_property(noted GLOBAL PROPERTY QR_NOTED_LIBRARIES)
  list(JOIN noted "\n" content)
  file(GENERATE OUTPUT "${QR_LIBRARY_LIST}" CONTENT "${content}\n")
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL qr_write_library_list)

# The layer table: for each unit (database/jet is the layer database_jet) the units its core and its windows
# stand on, kept as global properties QR_TABLE_CORE_<layer> and QR_TABLE_WINDOWS_<layer>.
set(QR_LAYER_TABLE "${CMAKE_SOURCE_DIR}/cmake/layers.txt")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QR_LAYER_TABLE}")
file(STRINGS "${QR_LAYER_TABLE}" qr_table_lines REGEX "^[a-z]")
foreach(line ${qr_table_lines})
  if(NOT line MATCHES "^([a-z/]+):([^|]*)[|]?(.*)$")
    message(FATAL_ERROR "${QR_LAYER_TABLE}: a line that is not \"unit: units | units\": ${line}")
  endif()
  string(REPLACE "/" "_" qr_unit "${CMAKE_MATCH_1}")
  string(REPLACE "/" "_" qr_core_units "${CMAKE_MATCH_2}")
  string(REPLACE "/" "_" qr_window_units "${CMAKE_MATCH_3}")
  separate_arguments(qr_core_units)
  separate_arguments(qr_window_units)
  set_property(GLOBAL PROPERTY QR_TABLE_CORE_${qr_unit} ${qr_core_units})
  set_property(GLOBAL PROPERTY QR_TABLE_WINDOWS_${qr_unit} ${qr_window_units})
  set_property(GLOBAL PROPERTY QR_TABLE_UNIT_${qr_unit} TRUE)
endforeach()

# qr_table_core_layers(<out> <unit>...): the core libraries the named units stand on directly; a unit without
# a core library (window code only, a program) stands in for the units under it.
function(qr_table_core_layers out)
  set(layers)
  foreach(unit ${ARGN})
    get_property(known GLOBAL PROPERTY QR_TABLE_UNIT_${unit})
    if(NOT known)
      message(FATAL_ERROR "${unit} is not a unit of ${QR_LAYER_TABLE}")
    endif()
    if(TARGET qr_${unit})
      list(APPEND layers ${unit})
    else()
      get_property(under GLOBAL PROPERTY QR_TABLE_CORE_${unit})
      qr_table_core_layers(under_layers ${under})
      list(APPEND layers ${under_layers})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES layers)
  set(${out} ${layers} PARENT_SCOPE)
endfunction()

# qr_layer_items(<out> <layer>...): the link items of the named layers (a WHOLE layer with its feature, so
# that every user links it the same way).
function(qr_layer_items out)
  set(items)
  foreach(layer ${ARGN})
    get_property(whole GLOBAL PROPERTY QR_LAYER_WHOLE_${layer})
    if(whole)
      list(APPEND items "$<LINK_LIBRARY:WHOLE_ARCHIVE,qr_${layer}>")
    else()
      list(APPEND items qr_${layer})
    endif()
  endforeach()
  set(${out} ${items} PARENT_SCOPE)
endfunction()

# qr_add_layer(<layer> [WHOLE] DIRS <folder>... [SOURCES <file>...] [EXCLUDE <file>...] [LIBS <lib>...]):
# the library qr_<layer> of every .cpp in the folders but the excluded ones (a main.cpp belongs to a program
# and is left out), linked with the layers the table puts directly below it and with outside libraries.
set(QR_LAYERS)
function(qr_add_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WHOLE" "" "DIRS;SOURCES;EXCLUDE;LIBS")
  get_property(table_units GLOBAL PROPERTY QR_TABLE_CORE_${layer})
  qr_table_core_layers(arg_LAYERS ${table_units})
  set(sources ${arg_SOURCES})
  foreach(dir ${arg_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    list(FILTER dir_sources EXCLUDE REGEX "/main\\.cpp$")
    list(APPEND sources ${dir_sources})
  endforeach()
  foreach(excluded ${arg_EXCLUDE})
    list(REMOVE_ITEM sources ${excluded})
  endforeach()
  add_library(qr_${layer} STATIC ${sources})
  target_include_directories(qr_${layer} PUBLIC ${CMAKE_SOURCE_DIR})
  qr_layer_items(lower ${arg_LAYERS})
  target_link_libraries(qr_${layer} PUBLIC ${lower} ${arg_LIBS})
  list(TRANSFORM arg_LAYERS PREPEND qr_ OUTPUT_VARIABLE lower_targets)
  qr_note_library(qr_${layer} ${lower_targets})
  qr_target_warnings(qr_${layer})
  set_property(GLOBAL PROPERTY QR_LAYER_WHOLE_${layer} ${arg_WHOLE})
  set(QR_LAYERS ${QR_LAYERS} ${layer} PARENT_SCOPE)
endfunction()

qr_add_layer(common WHOLE DIRS common
  SOURCES ${QR_STRING_TABLE_CPP}
  LIBS Threads::Threads ${CMAKE_DL_LIBS})
# Every program carries its file version as a note (common/version_note.cpp), which the installer compares.
set_source_files_properties(${CMAKE_SOURCE_DIR}/common/version_note.cpp TARGET_DIRECTORY qr_common
  PROPERTIES COMPILE_DEFINITIONS QR_FILE_VERSION="${PROJECT_VERSION}")
# The installer's engine: over the common library only (the install program and Regwell link it).
qr_add_layer(installer DIRS installer)
# The setup launcher and Regwell (their main files belong to the programs in setup/CMakeLists.txt).
qr_add_layer(setup DIRS setup
  EXCLUDE ${CMAKE_SOURCE_DIR}/setup/setup_main.cpp ${CMAKE_SOURCE_DIR}/setup/regwell_main.cpp
  ${CMAKE_SOURCE_DIR}/setup/install_main.cpp ${CMAKE_SOURCE_DIR}/setup/uninstall_main.cpp)
qr_add_layer(model WHOLE DIRS model)
qr_add_layer(join WHOLE DIRS join)
qr_add_layer(input WHOLE DIRS input)
qr_add_layer(database_jet DIRS database/jet LIBS PkgConfig::MDB SQLite::SQLite3)
qr_add_layer(database_tabrix DIRS database/tabrix)
qr_add_layer(database_sheet DIRS database/sheet
  LIBS PkgConfig::LIBZIP PkgConfig::EXPAT)
qr_add_layer(database WHOLE DIRS database database/odbc database/oledb database/access
  LIBS PkgConfig::ODBC SQLite::SQLite3)
qr_add_layer(laws WHOLE DIRS laws)
qr_add_layer(engine DIRS engine)
qr_add_layer(output DIRS output
  LIBS PkgConfig::ODBC PkgConfig::XLSXWRITER PkgConfig::LIBZIP PkgConfig::EXPAT)
qr_add_layer(document DIRS document)
qr_add_layer(reports DIRS reports)
qr_add_layer(app DIRS app)

# qr_core has the layer list as its one source so that it is a build target of its own: building it builds
# every layer.
add_library(qr_core INTERFACE ${CMAKE_CURRENT_LIST_FILE})
list(REVERSE QR_LAYERS)
qr_layer_items(core_items ${QR_LAYERS})
target_link_libraries(qr_core INTERFACE ${core_items})
foreach(layer ${QR_LAYERS})
  add_dependencies(qr_core qr_${layer})
endforeach()
# The former name of the whole core.
add_library(qr_core_whole ALIAS qr_core)

# qr_add_windows(<unit> [LIBS <lib>...]): the library qr_<unit>_ui of the unit's ui/*.cpp, over the unit's
# core (for a unit without one, the cores under it) and the window libraries of the units the table says its
# windows stand on. Each window library stands on its own: a call up into a higher folder's windows fails to
# link. The first (common) compiles the precompiled wxWidgets header that the others and the window tests
# reuse.
function(qr_add_windows unit)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
  qr_table_core_layers(arg_LAYERS ${unit})
  get_property(arg_WINDOWS GLOBAL PROPERTY QR_TABLE_WINDOWS_${unit})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${unit}/ui/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(qr_${unit}_ui STATIC ${sources})
  set(windows)
  foreach(lower ${arg_WINDOWS})
    list(APPEND windows qr_${lower}_ui)
  endforeach()
  qr_layer_items(core ${arg_LAYERS})
  target_link_libraries(qr_${unit}_ui PUBLIC ${windows} ${core} ${arg_LIBS})
  list(TRANSFORM arg_LAYERS PREPEND qr_ OUTPUT_VARIABLE lower_targets)
  qr_note_library(qr_${unit}_ui ${windows} ${lower_targets})
  if(TARGET qr_common_ui AND NOT unit STREQUAL "common")
    target_precompile_headers(qr_${unit}_ui REUSE_FROM qr_common_ui)
  else()
    target_precompile_headers(qr_${unit}_ui PRIVATE <wx/wx.h>)
  endif()
  qr_target_warnings(qr_${unit}_ui)
endfunction()
