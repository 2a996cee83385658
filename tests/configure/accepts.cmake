# Configures a scratch tree with an organisation's own settings and checks that they reach the program's
# literals. Run as: cmake -DSOURCE=<dir> -DSCRATCH=<dir> -DADDRESS=<address> -DIDENTIFIER=<identifier> -P accepts.cmake
set(address "${ADDRESS}")
set(identifier "${IDENTIFIER}")
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${SCRATCH}" -G Ninja
          -DORVELLE_DASHBOARD_ADDRESS=${address} -DORVELLE_APP_IDENTIFIER=${identifier}
          -DORVELLE_BUILD_TESTS=OFF -DORVELLE_BUILD_BENCHMARKS=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the configure refused valid settings:\n${out}")
endif()
file(READ "${SCRATCH}/src/context/include/context/configured_literals.hpp" literals)
foreach(expected IN ITEMS "kConfiguredDashboardAddress = \"${address}\"" "kConfiguredIdentifier = \"${identifier}\"")
  string(FIND "${literals}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the program's literals lack ${expected}:\n${literals}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
