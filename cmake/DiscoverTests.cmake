# Lists the tests of one GoogleTest program and writes the CTest tests that run them. The
# build runs this (cmake -P the program's list file, tests/CMakeLists.txt, qm_add_test_program)
# once the program is linked, and CTest's include file of the program runs it again when the
# program is newer than its list, so a fresh build lists each program once, while building.
#
# The list file sets:
#   qm_program  the test program
#   qm_tests    the CTest file to write
#   qm_prefix   the prefix of the tests' names ("<area>.")
#   qm_lister   what the program is listed under (the sandbox home, no display: listing runs
#               no test)
#   qm_timeout  each CTest test's time limit
#   qm_list_timeout  the listing's
#   qm_workdir  the tests' working folder
#   qm_file_count  how many test files the program holds, and for each, numbered from 0:
#     qm_file_<n>    its path under tests/
#     qm_group_<n>   ON: one CTest test per suite (<prefix><Suite>, "--gtest_filter=<Suite>.*"),
#                    OFF: one per test (<prefix><Suite>.<Test>)
#     qm_runner_<n>  what each of its tests runs under (the sandbox home and the file's
#                    run-under script)
#     qm_name_<n>    the file's own name (test_<area>_<name>), which names a suite that
#                    another program of the area has too

# The number of the test file that a test's recorded source file is (GoogleTest records the
# path the compiler was given, which may be relative to the build folder).
function(qm_file_number path out)
  math(EXPR last "${qm_file_count} - 1")
  foreach(n RANGE ${last})
    set(file "${qm_file_${n}}")
    string(LENGTH "${file}" file_length)
    string(LENGTH "${path}" path_length)
    if(path_length GREATER_EQUAL file_length)
      math(EXPR start "${path_length} - ${file_length}")
      string(SUBSTRING "${path}" ${start} -1 tail)
      if(tail STREQUAL file)
        if(start EQUAL 0)
          set(${out} ${n} PARENT_SCOPE)
          return()
        endif()
        math(EXPR before "${start} - 1")
        string(SUBSTRING "${path}" ${before} 1 separator)
        if(separator STREQUAL "/")
          set(${out} ${n} PARENT_SCOPE)
          return()
        endif()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "${qm_program}: a test in ${path}, which is none of the program's files")
endfunction()

function(qm_discover_tests)
  get_filename_component(program_name "${qm_program}" NAME)
  set(listing "${qm_workdir}/${program_name}_listing.json")
  file(REMOVE "${listing}")
  execute_process(COMMAND ${qm_lister} "${qm_program}" --gtest_list_tests
    "--gtest_output=json:${listing}"
    WORKING_DIRECTORY "${qm_workdir}"
    TIMEOUT ${qm_list_timeout}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS "${listing}")
    message(FATAL_ERROR "Listing the tests of ${qm_program} failed (${result}):\n${output}")
  endif()
  file(READ "${listing}" json)
  file(REMOVE "${listing}")

  # Each word of each file's runner as an argument of its own.
  math(EXPR last_file "${qm_file_count} - 1")
  foreach(n RANGE ${last_file})
    set(runner_${n} "")
    foreach(word IN LISTS qm_runner_${n})
      string(APPEND runner_${n} " [==[${word}]==]")
    endforeach()
  endforeach()

  set(script "")
  string(JSON suite_count LENGTH "${json}" testsuites)
  if(suite_count EQUAL 0)
    file(WRITE "${qm_tests}" "")
    return()
  endif()
  math(EXPR last_suite "${suite_count} - 1")
  foreach(s RANGE ${last_suite})
    string(JSON suite_json GET "${json}" testsuites ${s})
    string(JSON suite GET "${suite_json}" name)
    string(JSON test_count LENGTH "${suite_json}" testsuite)
    math(EXPR last_test "${test_count} - 1")
    # A suite is one file's: GoogleTest would make one suite of two files' suites of one name,
    # which tests/CMakeLists.txt keeps in programs of their own.
    set(number "")
    set(tests "")
    foreach(t RANGE ${last_test})
      string(JSON test GET "${suite_json}" testsuite ${t} name)
      string(JSON path GET "${suite_json}" testsuite ${t} file)
      if(t EQUAL 0)
        qm_file_number("${path}" number)
        set(first_path "${path}")
      elseif(NOT path STREQUAL first_path)
        message(FATAL_ERROR "${qm_program}: the suite ${suite} is in ${first_path} and ${path}")
      endif()
      list(APPEND tests "${test}")
    endforeach()
    string(REGEX REPLACE "^DISABLED_" "" shown_suite "${suite}")
    set(runner "${runner_${number}}")
    if(NOT qm_group_${number})
      foreach(test IN LISTS tests)
        string(REGEX REPLACE "^DISABLED_" "" shown_test "${test}")
        set(name "${qm_prefix}${shown_suite}.${shown_test}")
        string(APPEND script "add_test([==[${name}]==] ${runner} [==[${qm_program}]==] "
          "[==[--gtest_filter=${suite}.${test}]==] --gtest_also_run_disabled_tests)\n"
          "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${qm_workdir}]==] "
          "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] TIMEOUT ${qm_timeout})\n")
        if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
          string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
        endif()
      endforeach()
    else()
      # A suite's tests run in one process, one after another, and each failure is named in
      # its output ("[  FAILED  ] Suite.Test"). A disabled test of the suite stays unrun. Two
      # programs of an area may have a suite of the same name: the second one's is named with
      # its file too (the programs are read in the same order every time).
      string(APPEND script "set(qm_name [==[${qm_prefix}${shown_suite}]==])\n"
        "list(FIND qm_suite_names \"\${qm_name}\" qm_found)\n"
        "if(NOT qm_found EQUAL -1)\n"
        "  set(qm_name [==[${qm_prefix}${shown_suite} (${qm_name_${number}})]==])\n"
        "endif()\n"
        "list(APPEND qm_suite_names \"\${qm_name}\")\n"
        "add_test(\"\${qm_name}\" ${runner} [==[${qm_program}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties(\"\${qm_name}\" PROPERTIES WORKING_DIRECTORY [==[${qm_workdir}]==] "
        "TIMEOUT ${qm_timeout})\n")
      if(suite MATCHES "^DISABLED_")
        string(APPEND script "set_tests_properties(\"\${qm_name}\" PROPERTIES DISABLED TRUE)\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${qm_tests}" "${script}")
endfunction()

qm_discover_tests()
