# Helpers shared by every target of the project.

# Warnings for our own code. Third-party headers come in as SYSTEM includes and stay quiet.
function(lattice_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own `"text" + std::string` (a known
    # false positive of its restrict analysis), which would stop a plain Release build.
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
  if(LATTICE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Sanitizers apply to everything we build so that the whole process is instrumented.
if(LATTICE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# A library of ours: sources, public include root at the repository top.
function(lattice_library target)
  cmake_parse_arguments(ARG "DETERMINISTIC" "" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  lattice_warnings(${target})
  if(ARG_DETERMINISTIC)
    # Integer overflow wraps and nothing may contract or reorder arithmetic differently per peer.
    target_compile_options(${target} PUBLIC -fwrapv PRIVATE -ffp-contract=off)
    # The simulation is the hot path of every frame (ticks, rollback, sync tests): its optimised builds
    # use -O3 (integer arithmetic only, so every level computes the same frames).
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O3>)
  endif()
endfunction()

function(lattice_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  lattice_warnings(${target})
endfunction()

# One GoogleTest binary per library, registered with CTest case by case.
include(GoogleTest)
function(lattice_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  lattice_warnings(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "LATTICE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    ${ARG_PROPERTIES})
endfunction()
