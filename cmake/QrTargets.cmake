# Shared target settings.

function(qr_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QR_UNITY)
    # A batch includes its sources, so a type of one source's unnamed namespace looks like a header's to
    # the compiler, which would warn about every test fixture kept file-local.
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
  add_executable(${target} ${sources})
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
    # Window tests share one virtual display: focus and activation races make them flaky side by side.
    set(lock RESOURCE_LOCK xdisplay)
  else()
    target_link_libraries(${target} PRIVATE qr_test_support GTest::gtest_main GTest::gmock)
    if(NOT TARGET qr_test_header)
      qr_add_test_header(qr_test_header OFF)
    endif()
    target_precompile_headers(${target} REUSE_FROM qr_test_header)
    set(labels core)
    set(lock)
  endif()
  if(gui)
    target_compile_options(${target} PRIVATE ${QR_GUI_TEST_OPTIMISE})
  else()
    target_compile_options(${target} PRIVATE ${QR_CORE_TEST_OPTIMISE})
  endif()
  qr_target_warnings(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${labels}" TIMEOUT 300 ${lock})
  set_property(GLOBAL APPEND PROPERTY QR_TEST_PROGRAMS "${target}=${labels}")
endfunction()

# After the whole tree is configured: ctest reads cmake/QrTestLabels.cmake after the test lists of the
# programs made here.
function(qr_write_test_labels)
  get_property(programs GLOBAL PROPERTY QR_TEST_PROGRAMS)
  set(script "${CMAKE_BINARY_DIR}/qr_test_labels.cmake")
  file(WRITE "${script}" "set(qr_test_programs \"${programs}\")\ninclude(\"${CMAKE_SOURCE_DIR}/cmake/QrTestLabels.cmake\")\n")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL qr_write_test_labels)
