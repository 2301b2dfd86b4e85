# What the tests need of the machine: the host programs they run and the libraries
# they link. Each folder of tests names what its tests call, with the Debian package
# that has it; what is missing is gathered and, once every folder has named its
# needs, reported in one message with the packages to install, so that no test
# fails later for a program that is not there.

# zum_test_program(<variable> <program> <package>): the program's path in the
# variable, or the program noted as missing.
function(zum_test_program variable program package)
  find_program(${variable} ${program})
  if(NOT ${variable})
    zum_test_missing("${program}" "${package}")
  endif()
endfunction()

# zum_test_missing(<what> <package>): notes a need the machine does not meet.
function(zum_test_missing what package)
  get_property(noted GLOBAL PROPERTY ZUM_TEST_MISSING_WHAT)
  if("${what}" IN_LIST noted)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZUM_TEST_MISSING_WHAT "${what}")
  set_property(GLOBAL APPEND PROPERTY ZUM_TEST_MISSING_PACKAGES "${package}")
endfunction()

# Stops the configuration when anything is missing, naming each need and the
# packages that meet them.
function(zum_test_needs_report)
  get_property(what GLOBAL PROPERTY ZUM_TEST_MISSING_WHAT)
  get_property(packages GLOBAL PROPERTY ZUM_TEST_MISSING_PACKAGES)
  if(NOT what)
    return()
  endif()
  set(lines "")
  foreach(item package IN ZIP_LISTS what packages)
    string(APPEND lines "  ${item} (Debian package ${package})\n")
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(JOIN packages " " package_words)
  message(FATAL_ERROR
    "The tests need what this machine lacks:\n${lines}"
    "Install what is missing with\n  apt-get install ${package_words}\n"
    "(./tests/run.sh installs every package the tests need when it runs as root),\n"
    "or configure with -DZUM_TESTS=OFF to build the programs alone.")
endfunction()
