# Helpers shared by every subsystem folder: one static library per folder, built from every source below it
# except its tests/ and fuzz/ folders, and one GoogleTest executable from its tests/ folder.
# A library's DEPS name only folders below its own in MIROVANTA_LAYERS (the top-level CMakeLists.txt), the
# order the layers_check test holds every include to; a test executable adds the sample server and the
# test-support library (test_support/) when its tests use them.

function(mirovanta_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/(tests|fuzz|tools)/")
  if(NOT srcs)
    # A folder whose sources have not arrived yet still takes part in the link graph.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# Every file in tests/ goes into one test executable; files named *_gui_test.cpp need a display and are
# run under xvfb by scripts/test.
function(mirovanta_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${name}_tests ${tsrcs})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    MIROVANTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" MIROVANTA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The folder's name as a label lets a build of a few folders' tests run just those (ctest -L).
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()

# Stops the configure when a folder's library links a library of a folder above it (the includes are checked
# by the layers_check test, the links here). Folder mv2_win builds the library mv_win.
function(mirovanta_check_layer_links)
  set(targets "")
  foreach(layer IN LISTS MIROVANTA_LAYERS)
    string(REPLACE "mv2_win" "win" short ${layer})
    list(APPEND targets mv_${short})
  endforeach()
  list(LENGTH targets count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET targets ${index} target)
    get_target_property(links ${target} LINK_LIBRARIES)
    list(SUBLIST targets ${index} -1 at_or_above)
    foreach(link IN LISTS links)
      if(link IN_LIST at_or_above)
        message(FATAL_ERROR "${target} links ${link}, which is not below it in ${MIROVANTA_LAYERS}")
      endif()
    endforeach()
  endforeach()
endfunction()
