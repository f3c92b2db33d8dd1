# Shared target settings.

function(qr_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QR_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A batch includes its sources, so a type of one source's unnamed namespace looks like a header's to
    # the compiler, which would warn about every test fixture kept file-local (GCC's warning only).
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(QR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The optimisation of the test programs' own code; the libraries under test keep the build's own. The tests
# without windows run beside the window tests, which take longer one after another, so their code is
# unoptimised: a unit of theirs compiles in about a fifth less time at -O0 than at -O1, and in about half
# the time with the sanitizers' instrumentation (which it keeps). The window tests' own code is built with
# -O1 in the optimised builds: they make the test run's time, and a unit compiles about a third faster at
# -O1 than at -O2.
set(QR_CORE_TEST_OPTIMISE -O0)
set(QR_GUI_TEST_OPTIMISE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)

# The precompiled header of the test programs: GoogleTest, GoogleMock and the standard headers the tests use
# most, compiled once (with the toolkit's header for the window tests) and reused by every test program of
# its kind, which otherwise parses them again for each of its batches.
function(qr_add_test_header target gui)
  add_library(${target} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/test_header.cpp)
  set(headers <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <chrono> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <optional> <set> <sstream> <string> <thread>
    <vector>)
  if(gui)
    target_link_libraries(${target} PRIVATE qr_gui qr_test_support GTest::gtest GTest::gmock)
    list(PREPEND headers <wx/wx.h>)
  else()
    target_link_libraries(${target} PRIVATE qr_test_support GTest::gtest GTest::gmock)
  endif()
  if(gui)
    target_compile_options(${target} PRIVATE ${QR_GUI_TEST_OPTIMISE})
  else()
    target_compile_options(${target} PRIVATE ${QR_CORE_TEST_OPTIMISE})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  qr_target_warnings(${target})
endfunction()

# One GoogleTest executable; window tests link the GUI library, bring their own main that starts wx,
# and carry the label "gui" (the test script runs ctest under xvfb-run), the others the label "core". A
# window-test program given a "*_test_main.cpp" uses it instead of the shared main (the window tests of
# app/ and reports/ get tests/support/app_test_main.cpp, which starts the real application). The labels "external" and "slow" are added by cmake/QrTestLabels.cmake.
function(qr_add_test_executable target sources gui)
  # The sanitizer build links the test programs without windows from the first build's objects of their
  # own code (QR_TEST_OBJECTS_FROM names that build's folder), and compiles only the libraries under test
  # with the sanitizers: the tests' own code is not what they watch, and compiling it again took half that
  # build's time. Those objects name no build folder (tests/support/built_files.h) and ask the support
  # library, compiled in each build, whether the sanitizers run.
  set(objects)
  if(NOT gui AND QR_TEST_OBJECTS_FROM)
    file(GLOB_RECURSE objects CONFIGURE_DEPENDS "${QR_TEST_OBJECTS_FROM}/CMakeFiles/${target}.dir/*.o")
  endif()
  if(objects)
    add_executable(${target} ${objects})
  else()
    add_executable(${target} ${sources})
  endif()
  if(gui)
    set(own_main ${sources})
    list(FILTER own_main INCLUDE REGEX "_test_main\\.cpp$")
    if(NOT own_main)
      target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/gui_test_main.cpp)
    endif()
    target_link_libraries(${target} PRIVATE qr_gui qr_test_support GTest::gtest GTest::gmock)
    if(NOT TARGET qr_test_header_ui)
      qr_add_test_header(qr_test_header_ui ON)
    endif()
    target_precompile_headers(${target} REUSE_FROM qr_test_header_ui)
    set(labels gui)
    # Two window tests on one display race for focus and activation: each asks ctest for a display of
    # its own among those the test script starts (tests/support/window_test_process.h).
    set(lock RESOURCE_GROUPS displays:1)
  else()
    target_link_libraries(${target} PRIVATE qr_test_support GTest::gtest_main GTest::gmock)
    if(NOT objects)
      if(NOT TARGET qr_test_header)
        qr_add_test_header(qr_test_header OFF)
      endif()
      target_precompile_headers(${target} REUSE_FROM qr_test_header)
    endif()
    set(labels core)
    set(lock)
  endif()
  if(gui)
    target_compile_options(${target} PRIVATE ${QR_GUI_TEST_OPTIMISE})
  else()
    target_compile_options(${target} PRIVATE ${QR_CORE_TEST_OPTIMISE})
  endif()
  qr_target_warnings(${target})
  if(QR_SANITIZE)
    # A position-dependent program starts in two thirds of the time: a position-independent one has about
    # a million relocations to apply at each start (the sanitizers' tables of globals among them), and
    # every test is a start of its program.
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  # The window tests run one at a time on each display; the highest cost starts them first and keeps them
  # going while the other tests fill the processors beside them, at a lower priority: the window tests wait
  # on the display and on timers, and must not find their events late because the processors are busy.
  # A window test waits on the display as well as the processors: the longest (the deviation list of
  # 480,000 records printed and cancelled) took up to 323 s on two cores shared with other work, so the
  # window tests have twice that.
  if(gui)
    set(cost COST 1000)
    set(limit 600)
  else()
    set(cost)
    set(limit 300)
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR nice -n 10)
  endif()
  # The programs list their tests without starting the toolkit (tests/support/*_test_main.cpp), in about a
  # second on two busy cores; the limit is far above that, so that no listing fails for load alone.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TEST_PREFIX "${QR_TEST_PREFIX}"
    PROPERTIES LABELS "${labels}" TIMEOUT ${limit} ${lock} ${cost})
  set_property(GLOBAL APPEND PROPERTY QR_TEST_PROGRAMS "${target}=${labels}")
endfunction()

# After the whole tree is configured: ctest reads cmake/QrTestLabels.cmake after the test lists of the
# programs made here.
function(qr_write_test_labels)
  get_property(programs GLOBAL PROPERTY QR_TEST_PROGRAMS)
  set(script "${CMAKE_BINARY_DIR}/qr_test_labels.cmake")
  file(WRITE "${script}" "set(qr_test_programs \"${programs}\")\nset(qr_test_prefix \"${QR_TEST_PREFIX}\")\ninclude(\"${CMAKE_SOURCE_DIR}/cmake/QrTestLabels.cmake\")\n")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL qr_write_test_labels)

# Gives a test program the paths of the build targets it runs or copies (tests/support/built_files.h):
# a source made in the build folder with a table of each target's file, compiled as a target of its own,
# so that the test program's own objects name no build folder. The targets are built before the program.
function(qr_test_built_files program)
  set(rows "")
  foreach(built ${ARGN})
    string(APPEND rows "        {\"${built}\", \"$<TARGET_FILE:${built}>\"},\n")
  endforeach()
  set(source "${CMAKE_BINARY_DIR}/built_files/${program}.cpp")
  file(GENERATE OUTPUT "${source}" CONTENT "// Made by the build: the files of the targets that ${program} runs.
#include \"tests/support/built_files.h\"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qrtest {

const char* BuiltFile(const char* target) {
    static const struct {
        const char* target;
        const char* file;
    } files[] = {
${rows}    };
    for (const auto& f : files) {
        if (std::strcmp(f.target, target) == 0) return f.file;
    }
    std::fprintf(stderr, \"${program} was not given the file of the build target %s\\n\", target);
    std::abort();
}

}  // namespace qrtest
")
  add_library(${program}_built_files OBJECT "${source}")
  target_include_directories(${program}_built_files PRIVATE ${CMAKE_SOURCE_DIR})
  qr_target_warnings(${program}_built_files)
  target_link_libraries(${program} PRIVATE ${program}_built_files)
  add_dependencies(${program} ${ARGN})
endfunction()
