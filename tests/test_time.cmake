# How much longer than on an idle machine the tests may take. Every bound that a test waits for, and every
# test's CTest timeout, is stretched by one factor: the setting ORVELLE_TEST_TIME_FACTOR (a whole number,
# taken from the variable of that name when the tree is first configured, else 1), which a slow or busy
# machine raises, times 4 in a sanitizer build, whose programs run several times slower.
set(ORVELLE_TEST_TIME_FACTOR "$ENV{ORVELLE_TEST_TIME_FACTOR}" CACHE STRING
  "How many times longer than on an idle machine the tests may wait (a whole number from 1 up)")
if(ORVELLE_TEST_TIME_FACTOR STREQUAL "")
  set_property(CACHE ORVELLE_TEST_TIME_FACTOR PROPERTY VALUE 1)
endif()
if(NOT ORVELLE_TEST_TIME_FACTOR MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "ORVELLE_TEST_TIME_FACTOR must be a whole number from 1 up (it is \"${ORVELLE_TEST_TIME_FACTOR}\")")
endif()
set(ORVELLE_TEST_TIME_FACTOR_OF_TREE ${ORVELLE_TEST_TIME_FACTOR})
if(ORVELLE_SANITIZE)
  math(EXPR ORVELLE_TEST_TIME_FACTOR_OF_TREE "${ORVELLE_TEST_TIME_FACTOR} * 4")
endif()

# Sets <out> to <seconds> stretched by the tree's factor.
function(orvelle_test_timeout out seconds)
  math(EXPR stretched "${seconds} * ${ORVELLE_TEST_TIME_FACTOR_OF_TREE}")
  set(${out} ${stretched} PARENT_SCOPE)
endfunction()

# The tests read the factor from their environment, which CTest sets before it starts them.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/test_time_environment.cmake CONTENT [[
set(ENV{ORVELLE_TEST_TIME_FACTOR} "@ORVELLE_TEST_TIME_FACTOR_OF_TREE@")
]] @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
             ${PROJECT_BINARY_DIR}/test_time_environment.cmake)
