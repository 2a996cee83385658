# The environment of every test of a sanitizer build. ctest reads it before it starts the tests, so the
# tests, the programs they start and the web engine's own programs that those start inherit it.
#
# WebKit's web and network processes are not instrumented, but the web process loads our instrumented
# extension, and the address sanitizer's runtime must be in a process before its first allocation: it is
# preloaded. What the runtime then finds in system libraries is kept out by the suppressions beside this
# file, which name those libraries.
#
# Each program also reads the options in <program>.asan-options beside this file, where there is one.
# WebKit's own programs check memory there but not leaks at exit: WebKit ends them when the test's process
# ends, which cuts their leak check short at random, and GCC 12's leak checker reports the blocks that a
# suppressed system leak holds on their own, with stacks that name no library.
# So does GStreamer's plugin scanner, which the web engine starts to learn which media types it can show:
# the plugins it loads outgrow the first block of GLib's quark table, which GLib then leaks on purpose
# (tests/engine/engine_main.cpp tells more), with a stack that names nothing but g_malloc.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "the sanitizer test run preloads GCC's sanitizer runtime; configure it with GCC")
endif()

set(preload "")
if(ORVELLE_SANITIZE MATCHES "(^|,)address(,|$)")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE preload OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(REAL_PATH "${preload}" preload)
endif()

set(suppressions ${CMAKE_CURRENT_LIST_DIR})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/sanitizer_environment.cmake CONTENT [[
set(ENV{ASAN_OPTIONS} "allocator_may_return_null=1:check_initialization_order=1:strict_init_order=1:detect_leaks=1:suppressions=@suppressions@/asan.supp:include_if_exists=@suppressions@/%b.asan-options")
set(ENV{LSAN_OPTIONS} "print_suppressions=0:suppressions=@suppressions@/lsan.supp")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1:suppressions=@suppressions@/ubsan.supp")
set(ENV{LD_PRELOAD} "@preload@")
]] @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
             ${PROJECT_BINARY_DIR}/sanitizer_environment.cmake)
