# Helpers that turn the src/<area>/ folders into libraries.

set(QM_SRC ${CMAKE_SOURCE_DIR}/src)

function(qm_area_library target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} ${QM_LIBRARY_TYPE} ${sources})
  target_include_directories(${target} PUBLIC ${QM_SRC})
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
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} ${QM_LIBRARY_TYPE} ${sources})
  target_include_directories(${target} PUBLIC ${QM_SRC})
endfunction()
