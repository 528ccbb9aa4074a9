# Run by ctest before it runs anything (see ombrix_add_test): lists the cases
# of one test program and writes a ctest test per suite, "Suite.*", run by
# OmbrixRunCases.sh in one process; with ISOLATED, a test per case, each in a
# process of its own. Expects EXECUTABLE, EMULATOR (what runs it, if anything),
# RUNNER, OUT, ISOLATED, CASE_TIMEOUT and PROPERTIES (a list of further ctest
# properties).
execute_process(COMMAND ${EMULATOR} "${EXECUTABLE}" --gtest_list_tests
  TIMEOUT 60 OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the cases of ${EXECUTABLE} failed (${result}):\n${listing}")
endif()

# "Suite." (or "Prefix/Suite/0.  # TypeParam = ...") starts a suite, an
# indented line ("  Case" or "  Case/0  # GetParam() = ...") is one of its cases.
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(suites)
foreach(line IN LISTS listing)
  if(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite})
  elseif(line MATCHES "^  ([^ #]+)")
    list(APPEND cases_${suite} "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "")
set(emulator)
foreach(word IN LISTS EMULATOR)
  string(APPEND emulator " [==[${word}]==]")
endforeach()
macro(add_group name filter count cost)
  # The costliest first (ctest starts them so), and a deadline that grows
  # with the group, with room for a case run again, up to the longest any
  # test has.
  math(EXPR timeout "${CASE_TIMEOUT} * (${count} + 1)")
  if(timeout GREATER 1500)
    set(timeout 1500)
  endif()
  string(APPEND script
    "add_test([==[${name}]==] bash [==[${RUNNER}]==] [==[${name}]==] [==[${filter}]==] ${emulator} [==[${EXECUTABLE}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES ${PROPERTIES} COST ${cost} TIMEOUT ${timeout})\n")
endmacro()
set(program_cases 0)
foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  math(EXPR program_cases "${program_cases} + ${count}")
endforeach()
foreach(suite IN LISTS suites)
  if(ISOLATED)
    # Cases run one process each start programs or namespaces, and often take
    # turns (a resource lock): started early, their chain does not trail the
    # run. Each costs as much as the program's cases together.
    foreach(case IN LISTS cases_${suite})
      add_group("${case}" "${case}" 1 ${program_cases})
    endforeach()
  else()
    list(LENGTH cases_${suite} count)
    add_group("${suite}.*" "${suite}.*" ${count} ${count})
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
