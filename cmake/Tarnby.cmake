# Our own code builds with warnings as errors; library headers come in as system headers.
# Designated initializers that leave fields at their defaults are intended, not a slip.
set(TARNBY_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
# g++ 12 reports std::string copies as overlapping memcpy at -O2 and above (a known false
# positive of that release); it would stop every optimised build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TARNBY_WARNINGS -Wno-restrict)
endif()

# The build's parallelism follows the memory there is. With Ninja, every compile and link step
# of the project runs in a job pool sized from the memory at configure time: a sanitized
# compile of one of the larger files takes up to 1.3 GB (the component units' test files, the
# level's progress), a link of a test program about as much, and a build as wide as the cores
# of a shared machine would otherwise run it out of memory. TARNBY_COMPILE_JOBS and
# TARNBY_LINK_JOBS set the pools' sizes by hand; 0 sizes them from the memory.
set(TARNBY_COMPILE_JOBS 0 CACHE STRING "Compile steps at once (0: from the machine's memory at configure time)")
set(TARNBY_LINK_JOBS 0 CACHE STRING "Link steps at once (0: from the machine's memory at configure time)")
cmake_host_system_information(RESULT _tarnby_total_mib QUERY TOTAL_PHYSICAL_MEMORY)
cmake_host_system_information(RESULT _tarnby_free_mib QUERY AVAILABLE_PHYSICAL_MEMORY)
# What the build may take: what is free now, and never the last 3 GB of the machine.
math(EXPR _tarnby_build_mib "${_tarnby_total_mib} - 3072")
if(_tarnby_free_mib LESS _tarnby_build_mib)
  set(_tarnby_build_mib ${_tarnby_free_mib})
endif()
math(EXPR _tarnby_compile_jobs "${_tarnby_build_mib} / 1536")
math(EXPR _tarnby_link_jobs "${_tarnby_build_mib} / 2048")
if(TARNBY_COMPILE_JOBS GREATER 0)
  set(_tarnby_compile_jobs ${TARNBY_COMPILE_JOBS})
endif()
if(TARNBY_LINK_JOBS GREATER 0)
  set(_tarnby_link_jobs ${TARNBY_LINK_JOBS})
endif()
foreach(pool compile link)
  if(_tarnby_${pool}_jobs LESS 1)
    set(_tarnby_${pool}_jobs 1)
  endif()
endforeach()
set_property(GLOBAL PROPERTY JOB_POOLS tarnby_compile=${_tarnby_compile_jobs} tarnby_link=${_tarnby_link_jobs})
set(CMAKE_JOB_POOL_COMPILE tarnby_compile)
set(CMAKE_JOB_POOL_LINK tarnby_link)
if(CMAKE_GENERATOR MATCHES "Ninja")
  message(STATUS "Job pools from ${_tarnby_build_mib} MB of memory: ${_tarnby_compile_jobs} compile and ${_tarnby_link_jobs} link steps at once")
endif()

# tarnby_library(<name> DEPS <targets...>): a static library of every .cpp in the calling folder.
function(tarnby_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose code is still to come: headers only, if any.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TARNBY_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tarnby_test(<name> DEPS <targets...>): one GoogleTest program of every .cpp in the calling folder.
function(tarnby_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${TARNBY_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  tarnby_discover_tests(${name})
endfunction()

# The tests of a GoogleTest program, each a CTest test of its own. A parameterised case is named
# by its suite's name generator only (not by a print of its value). Every test runs with a
# temporary folder of the run's own (TMPDIR), which the TemporaryFolderIsLeftEmpty test checks
# at the end: a test removes what it makes there.
function(tarnby_discover_tests name)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TMPDIR=${TARNBY_TEST_TMPDIR}"
               FIXTURES_REQUIRED tarnby_tmpdir)
endfunction()
set(TARNBY_TEST_TMPDIR ${CMAKE_BINARY_DIR}/test-tmp)
