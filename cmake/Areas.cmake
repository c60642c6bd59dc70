# Helpers that turn the src/<area>/ folders into libraries.

set(QM_SRC ${CMAKE_SOURCE_DIR}/src)

# Each library precompiles the standard headers its files use most: they were a second of the
# three that a file of the program takes to compile. Headers of our own and of other libraries
# (Dear ImGui, stb) stay out, since files configure some of them with macros of their own.
set(QM_LIBRARY_PCH
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
  <sstream> <string> <string_view> <thread> <unordered_map> <unordered_set> <utility> <vector>)
# ccache caches a compile that uses a precompiled header only when told that the header's
# macros may differ from the source's (pch_defines); the rest is its own default.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(QM_PCH_LAUNCHER /usr/bin/env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

function(qm_precompile_standard_headers target)
  target_precompile_headers(${target} PRIVATE ${QM_LIBRARY_PCH})
  if(QM_PCH_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${QM_PCH_LAUNCHER}")
  endif()
endfunction()

function(qm_area_library target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} ${QM_LIBRARY_TYPE} ${sources})
  target_include_directories(${target} PUBLIC ${QM_SRC})
  qm_precompile_standard_headers(${target})
endfunction()

# One library for every area above platform.
function(qm_program_library target)
  set(sources)
  foreach(area IN LISTS ARGN)
    # An area may keep a sub-system in a folder of its own (output/rtf/), built into the same library.
    file(GLOB area_sources CONFIGURE_DEPENDS ${QM_SRC}/${area}/*.cpp ${QM_SRC}/${area}/*.c ${QM_SRC}/${area}/*/*.cpp)
    list(APPEND sources ${area_sources})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  # Built into the library that carries Dear ImGui instead (CMakeLists.txt).
  list(FILTER sources EXCLUDE REGEX "/tutorial/uimap_hooks\\.cpp$")
  # The files that include the program object (app/app.h), four in ten, spent half their time
  # on it: they are compiled apart, with the same flags and what the library links, and share
  # a precompiled header that adds it to the standard headers. A change to it or to what it
  # includes rebuilds those files anyway, and none of the others.
  set(app_sources)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes_app REGEX "^#include \"app/app\\.h\"")
    if(includes_app)
      list(APPEND app_sources ${source})
    endif()
  endforeach()
  if(app_sources)
    list(REMOVE_ITEM sources ${app_sources})
  endif()
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} ${QM_LIBRARY_TYPE} ${sources})
  target_include_directories(${target} PUBLIC ${QM_SRC})
  qm_precompile_standard_headers(${target})
  if(app_sources)
    add_library(${target}_app OBJECT ${app_sources})
    target_include_directories(${target}_app PRIVATE ${QM_SRC})
    target_link_libraries(${target}_app PRIVATE $<TARGET_PROPERTY:${target},LINK_LIBRARIES>)
    if(QM_LIBRARY_TYPE STREQUAL "SHARED")
      set_target_properties(${target}_app PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_precompile_headers(${target}_app PRIVATE ${QM_LIBRARY_PCH} ${QM_SRC}/app/app.h)
    if(QM_PCH_LAUNCHER)
      set_target_properties(${target}_app PROPERTIES CXX_COMPILER_LAUNCHER "${QM_PCH_LAUNCHER}")
    endif()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_app>)
  endif()
endfunction()

# The sanitized test build compiles a library's source files in batches of up to eight, each
# batch one compiler run: most of a file's time went on what every file repeats (the
# precompiled header's loading, the same templates made again, the debug information of
# both), and about half of the build's time with it. cmake/unity_groups.py puts together only
# files whose file-level names are all apart (so that no file can meet another's helper) and
# leaves a file that defines a macro on its own, as CMake leaves one with compile options or
# definitions of its own. The batches are made again when a source file changes, since a new
# helper may meet another file's. The release build compiles every file on its own, which
# keeps each file's own includes honest.
option(QM_UNITY_BUILD "Compile the libraries' and tests' source files in batches" ${QM_SANITIZE})
set(QM_UNITY_BATCH 8 CACHE STRING "Most source files in one batch of the batched build")
if(QM_UNITY_BUILD)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
set_property(GLOBAL PROPERTY QM_UNITY_ARGUMENTS "")
# Asks for the target's files to be batched (by qm_unity_batches, once every target is known).
function(qm_unity_build target)
  if(NOT QM_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(candidates "")
  foreach(source IN LISTS sources)
    # Generated files (the built-in icons) are made by the build, after this runs.
    get_source_file_property(generated ${source} TARGET_DIRECTORY ${target} GENERATED)
    if(NOT source MATCHES "\\.cpp$" OR generated)
      continue()
    endif()
    get_source_file_property(definitions ${source} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    if(definitions OR options)
      continue()
    endif()
    list(APPEND candidates ${source})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QM_UNITY_ARGUMENTS --target ${target} ${candidates})
  set_property(GLOBAL APPEND PROPERTY QM_UNITY_SOURCES ${candidates})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch includes its files, and GCC takes a class that a file defines with a base from its
  # unnamed namespace (every TEST_F of a fixture there) for a header's, which would be a fault.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
# Makes the batches of every target asked for, in one run of the script.
function(qm_unity_batches)
  if(NOT QM_UNITY_BUILD)
    return()
  endif()
  get_property(arguments GLOBAL PROPERTY QM_UNITY_ARGUMENTS)
  get_property(sources GLOBAL PROPERTY QM_UNITY_SOURCES)
  set(script ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py)
  file(GLOB_RECURSE headers ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/tests/*.h)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources} ${headers} ${script})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} ${QM_UNITY_BATCH} ${CMAKE_SOURCE_DIR} ${arguments}
    OUTPUT_VARIABLE batches RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake/unity_groups.py failed")
  endif()
  string(REPLACE "\n" ";" batches "${batches}")
  foreach(line IN LISTS batches)
    if(line MATCHES "^([^\t]+)\t([0-9]+)\t(.+)$")
      set_source_files_properties(${CMAKE_MATCH_3} TARGET_DIRECTORY ${CMAKE_MATCH_1}
        PROPERTIES UNITY_GROUP ${CMAKE_MATCH_1}_${CMAKE_MATCH_2})
    endif()
  endforeach()
endfunction()
