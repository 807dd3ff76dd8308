# Checks that no source file includes a header from a folder above its own. The folders stand in one order,
# lowest first (LAYERS, the same list the top-level CMakeLists.txt builds them from):
#   - a library folder's own code may include its own folder and the folders below it;
#   - its tests (anything under a tests/ folder) may also include the sample server, which they run against,
#     and the test-support library;
#   - the test-support library may include every folder but the top one (the shell);
#   - the benchmarks and fuzz targets are programs over the whole system and may include every folder.
# Only includes in quotes whose first part names one of these folders are checked; system headers and
# includes of a file beside the includer are not.
#   cmake -DSOURCE_DIR=<tree> -DLAYERS=platform,foundation,... -P check_layers.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -DLAYERS=<lowest>,...,<highest> -P check_layers.cmake")
endif()
string(REPLACE "," ";" layers "${LAYERS}")
set(test_only sample_server test_support)
set(programs bench fuzz)
set(known ${layers} test_support ${programs})
list(LENGTH layers layer_count)
math(EXPR top "${layer_count} - 1")
list(GET layers ${top} top_layer)

# The folders `folder` may include; `in_tests` is true for a file under a tests/ folder.
function(allowed_folders folder in_tests out)
  if(folder IN_LIST programs)
    set(allowed ${known})
  elseif(folder STREQUAL "test_support")
    set(allowed ${layers} test_support)
    list(REMOVE_ITEM allowed ${top_layer})
  else()
    list(FIND layers ${folder} index)
    list(SUBLIST layers 0 ${index} allowed)
    list(APPEND allowed ${folder})
    if(in_tests)
      list(APPEND allowed ${test_only})
    endif()
  endif()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

set(violations "")
set(checked 0)
foreach(folder IN LISTS known)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp
       ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.c)
  foreach(source IN LISTS sources)
    set(in_tests FALSE)
    if(source MATCHES "/tests/")
      set(in_tests TRUE)
    endif()
    allowed_folders(${folder} ${in_tests} allowed)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*$" "\\1" included "${line}")
      if(included IN_LIST known AND NOT included IN_LIST allowed)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
        list(APPEND violations "${source} includes ${header}, above ${folder}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n  " listed)
  message(FATAL_ERROR "${count} include(s) run up the layers (${LAYERS}):\n  ${listed}")
endif()
message(STATUS "${checked} files include only their own folder and those below it")
