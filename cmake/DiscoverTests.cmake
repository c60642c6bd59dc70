# Lists the tests of one GoogleTest program and writes the CTest tests that run them. The
# build runs this (cmake -P the program's list file, tests/CMakeLists.txt, qm_add_test_program)
# once the program is linked, and CTest's include file of the program runs it again when the
# program is newer than its list, so a fresh build lists each program once, while building.
#
# The list file sets:
#   qm_program  the test program
#   qm_tests    the CTest file to write
#   qm_prefix   the prefix of the tests' names ("<area>.")
#   qm_group    ON: one CTest test per suite (<prefix><Suite>, "--gtest_filter=<Suite>.*"),
#               OFF: one per test (<prefix><Suite>.<Test>)
#   qm_lister   what the program is listed under (the sandbox home, no display: listing runs
#               no test)
#   qm_runner   what each test runs under (the sandbox home and the file's run-under script)
#   qm_timeout  each CTest test's time limit
#   qm_list_timeout  the listing's
#   qm_workdir  the tests' working folder

function(qm_discover_tests)
  # Each word of the runner as an argument of its own.
  set(runner "")
  foreach(word IN LISTS qm_runner)
    string(APPEND runner " [==[${word}]==]")
  endforeach()
  execute_process(COMMAND ${qm_lister} "${qm_program}" --gtest_list_tests
    WORKING_DIRECTORY "${qm_workdir}"
    TIMEOUT ${qm_list_timeout}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${qm_program} failed (${result}):\n${output}")
  endif()
  # A parameterised test's line ends with its parameter's value ("  # GetParam() = ..."), which
  # may hold any character; the names themselves are letters, digits, '_' and '/'.
  string(REGEX REPLACE " *#[^\n]*" "" output "${output}")
  string(REPLACE ";" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")

  set(script "")
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      if(qm_group)
        list(APPEND suites "${suite}")
      endif()
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND NOT qm_group)
      set(test "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "^DISABLED_" "" shown_suite "${suite}")
      string(REGEX REPLACE "^DISABLED_" "" shown_test "${test}")
      set(name "${qm_prefix}${shown_suite}.${shown_test}")
      string(APPEND script "add_test([==[${name}]==] ${runner} [==[${qm_program}]==] "
        "[==[--gtest_filter=${suite}.${test}]==] --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${qm_workdir}]==] "
        "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] TIMEOUT ${qm_timeout})\n")
      if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
        string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
      endif()
    endif()
  endforeach()
  # A suite's tests run in one process, one after another, and each failure is named in its
  # output ("[  FAILED  ] Suite.Test"). A disabled test of the suite stays unrun. Two programs
  # of an area may have a suite of the same name: the second one's is named with its program
  # too (the files are read in the same order every time).
  get_filename_component(program_name "${qm_program}" NAME)
  foreach(suite IN LISTS suites)
    string(REGEX REPLACE "^DISABLED_" "" shown_suite "${suite}")
    string(APPEND script "set(qm_name [==[${qm_prefix}${shown_suite}]==])\n"
      "list(FIND qm_suite_names \"\${qm_name}\" qm_found)\n"
      "if(NOT qm_found EQUAL -1)\n"
      "  set(qm_name [==[${qm_prefix}${shown_suite} (${program_name})]==])\n"
      "endif()\n"
      "list(APPEND qm_suite_names \"\${qm_name}\")\n"
      "add_test(\"\${qm_name}\" ${runner} [==[${qm_program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties(\"\${qm_name}\" PROPERTIES WORKING_DIRECTORY [==[${qm_workdir}]==] "
      "TIMEOUT ${qm_timeout})\n")
    if(suite MATCHES "^DISABLED_")
      string(APPEND script "set_tests_properties(\"\${qm_name}\" PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  file(WRITE "${qm_tests}" "${script}")
endfunction()

qm_discover_tests()
