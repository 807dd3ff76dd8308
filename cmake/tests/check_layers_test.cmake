# Runs the layer check over small trees of its own: each case plants one file with one include and says
# whether the check must pass it or name it.
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -P check_layers_test.cmake

cmake_minimum_required(VERSION 3.25)

string(RANDOM LENGTH 10 tag)
set(tree ${BUILD_DIR}/check-layers-test-${tag})
set(layers platform,foundation,store,imaging,engine,pyramid,layers,sample_server,mv2_win)
set(failures "")

# <file> <included header> <pass|fail>
set(cases
    "engine/globe.cpp|store/links.h|pass"
    "engine/globe.cpp|engine/globe.h|pass"
    "engine/globe.cpp|platform/os/keys.h|pass"
    "engine/globe.cpp|layers/quake_layer.h|fail"
    "engine/tile_set.h|pyramid/row_builder.h|fail"
    "platform/os/keys.cpp|foundation/log.h|fail"
    "store/links.cpp|sample_server/sample_server.h|fail"
    "store/tests/links_test.cpp|sample_server/sample_server.h|pass"
    "store/tests/links_test.cpp|test_support/temp_database.h|pass"
    "store/tests/links_test.cpp|engine/globe.h|fail"
    "engine/tests/fixture.h|imaging/tests/controls_fixture.h|pass"
    "engine/tests/fixture.h|layers/tests/layers_fixture.h|fail"
    "mv2_win/tests/gui/window_test.cpp|layers/quake_layer.h|pass"
    "sample_server/data/sample_data.cpp|layers/quake_layer.h|pass"
    "test_support/sample_site.h|pyramid/row_builder.h|pass"
    "test_support/sample_site.h|mv2_win/earth_app.h|fail"
    "bench/bench_present.cpp|mv2_win/frame_presenter.h|pass"
    "fuzz/fuzz_command_line.cpp|mv2_win/command_line.h|pass")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 header)
  list(GET parts 2 expected)
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${file} "// a planted file\n#include <string>\n#include \"${header}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DLAYERS=${layers}
                          -P ${SOURCE_DIR}/cmake/check_layers.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "pass" AND NOT status EQUAL 0)
    list(APPEND failures "${file} including ${header} was refused:\n${out}")
  elseif(expected STREQUAL "fail")
    if(status EQUAL 0)
      list(APPEND failures "${file} including ${header} was let through")
    elseif(NOT out MATCHES "${file} includes ${header}")
      list(APPEND failures "${file} including ${header} failed without naming the include:\n${out}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${tree})

if(failures)
  list(JOIN failures "\n" listed)
  message(FATAL_ERROR "${listed}")
endif()
