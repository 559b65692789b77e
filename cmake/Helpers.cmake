# Warnings are errors in our own code; exact-value tests must not depend on fused multiply-add.
add_library(velmora_flags INTERFACE)
# GCC 12 reports these flow-based warnings inside vigra's and Boost's templates at -O2 (false
# positives in code that is not ours); they stay visible but do not fail the build.
target_compile_options(velmora_flags INTERFACE -Wall -Wextra -Werror -ffp-contract=off
  -Wno-error=array-bounds -Wno-error=maybe-uninitialized -Wno-error=stringop-overflow
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
# A compiler cache with a base folder hands the compiler source paths relative to the build
# folder; map that form too, so diagnostics name files the same way in every build.
file(RELATIVE_PATH _velmora_src_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/+$" "" _velmora_src_from_build "${_velmora_src_from_build}")
if(_velmora_src_from_build)
  target_compile_options(velmora_flags INTERFACE -fmacro-prefix-map=${_velmora_src_from_build}/=)
endif()
target_include_directories(velmora_flags INTERFACE ${PROJECT_SOURCE_DIR})

# velmora_library(NAME DIRS d1 [d2..] LIBS l1 .. [EXCLUDE regex]): a static library of every
# .cpp in the folders (recursively), less the paths that match EXCLUDE.
function(velmora_library name)
  cmake_parse_arguments(ARG "SHARED" "EXCLUDE" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(d ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE AND sources)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    # A folder whose first code has not arrived yet still gives a library to link.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "namespace { [[maybe_unused]] int velmora_empty_library = 0; }\n")
    set(sources ${stub})
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_link_libraries(${name} PUBLIC velmora_flags ${ARG_LIBS})
endfunction()

# velmora_test(NAME LIBS l1 .. [LABELS l ..] [SOURCES s ..] [NO_MAIN]): one GoogleTest
# executable. Without SOURCES it takes every .cpp of the current folder. NO_MAIN: the sources
# bring their own main. Tests labelled gui run one at a time (they share the display's pointer).
include(GoogleTest)
function(velmora_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "" "LIBS;LABELS;SOURCES;ENV" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()  # the folder has no tests yet
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set(gtest_main GTest::gtest_main)
  if(ARG_NO_MAIN)
    set(gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE velmora_flags ${ARG_LIBS} GTest::gtest ${gtest_main} GTest::gmock)
  velmora_build_tree_rpath(${name})
  target_compile_definitions(${name} PRIVATE
    VELMORA_TEST_DATA="${PROJECT_SOURCE_DIR}/../shared/data"
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(serial FALSE)
  if("gui" IN_LIST ARG_LABELS)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${ARG_ENV}" RUN_SERIAL ${serial})
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/EmbedFiles.cmake)

# velmora_tsan_test(NAME SOURCES s .. LIBS l .. [ENV e ..]): a test executable whose sources
# (the test and the engine files it exercises) are compiled again with ThreadSanitizer; the
# rest of the engine stays uninstrumented. Built only with VELMORA_TSAN.
function(velmora_tsan_test name)
  if(NOT VELMORA_TSAN)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;ENV" ${ARGN})
  if(NOT ARG_ENV)
    set(ARG_ENV "TSAN_OPTIONS=halt_on_error=1")
  endif()
  velmora_test(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} ENV "${ARG_ENV}")
  if(TARGET ${name})
    target_compile_options(${name} PRIVATE -fsanitize=thread -O1 -g)
    target_link_options(${name} PRIVATE -fsanitize=thread)
  endif()
endfunction()
