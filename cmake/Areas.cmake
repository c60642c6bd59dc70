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
