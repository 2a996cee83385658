# Besides one CTest entry per case, each test program runs whole once more, its cases in an order that
# differs from run to run (the program prints the seed, which --gtest_random_seed repeats): a case that
# needs another to run first, or that leaves something behind for the next, fails there.
function(orvelle_add_shuffled_run target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LABELS")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  orvelle_test_timeout(arg_TIMEOUT ${arg_TIMEOUT})
  add_test(NAME ${target}.Shuffled COMMAND ${target} --gtest_shuffle --gtest_random_seed=0)
  set_tests_properties(${target}.Shuffled PROPERTIES TIMEOUT ${arg_TIMEOUT})
  if(arg_LABELS)
    set_tests_properties(${target}.Shuffled PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
