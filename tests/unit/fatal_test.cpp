/*
 * Checks fatal failure reporting. value_or_fatal unwraps a std::expected or, on an error, writes a
 * panic-style report to standard error and throws FatalFailure; raise_fatal does the same for a
 * plain message. Reports name the current thread by a name kept apart from the shortened system
 * thread name.
 */
#include "platform/fatal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <thread>

namespace orvelle::platform {
namespace {

struct ParseError {
  int position;
};
// Supplies the text value_or_fatal puts after kFailedResultCheck, as the expected message ":
// ParseError { pos: 3 }" shows.
std::string debug_string(const ParseError& e) { return "ParseError { pos: " + std::to_string(e.position) + " }"; }

// A fixed position containing a backslash, which the report regex matches with '.'.
constexpr SourcePosition kWhere{"src\\main", 5, 14};

TEST(FatalFailure, ReportNamesThreadPositionAndMessageThenThrows) {
  std::string report;
  std::string caught;
  // Runs on a fresh thread so that naming it leaves the test runner's own thread name unchanged;
  // stderr is captured and read inside that thread.
  std::thread worker([&] {
    set_current_thread_name("generated trevane context creation");
    testing::internal::CaptureStderr();
    try {
      (void)value_or_fatal(std::expected<int, ParseError>{std::unexpected(ParseError{3})}, kWhere);
    } catch (const FatalFailure& failure) {
      caught = failure.message();
    }
    report = testing::internal::GetCapturedStderr();
  });
  worker.join();
  const std::string message = std::string{kFailedResultCheck} + ": ParseError { pos: 3 }";
  EXPECT_EQ(caught, message);
  EXPECT_THAT(report, testing::MatchesRegex("\nthread 'generated trevane context creation' \\([0-9]+\\) "
                                            "panicked at src.main:5:14:\n.*\n"));
  EXPECT_TRUE(report.ends_with(message + "\n"));
}

TEST(FatalFailure, WithoutAFixedPositionTheReportNamesThePlaceOfTheCall) {
  testing::internal::CaptureStderr();
  // Two lines below is the raise_fatal call, whose own call site becomes the reported position.
  const std::uint32_t line = __LINE__ + 2;
  try {
    raise_fatal("at the call");
  } catch (const FatalFailure&) {
  }
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_THAT(report, testing::HasSubstr(") panicked at tests/unit/fatal_test.cpp:" + std::to_string(line) + ":"));
  EXPECT_TRUE(report.ends_with(":\nat the call\n")) << report;
}

TEST(FatalFailure, ValueIsPassedThrough) {
  EXPECT_EQ(value_or_fatal(std::expected<int, ParseError>{7}, kWhere), 7);
}

TEST(ThreadName, ReportsKeepTheWholeNameWhileTheSystemGetsAShortenedOne) {
  std::thread worker([] {
    set_current_thread_name("generated trevane context creation");
    EXPECT_EQ(current_thread_name(), "generated trevane context creation");
    char system_name[64] = {};
    ASSERT_EQ(pthread_getname_np(pthread_self(), system_name, sizeof system_name), 0);
    // The system name is cut to 15 bytes, the Linux limit of 16 including the terminator, while
    // current_thread_name keeps the full text for reports.
    EXPECT_STREQ(system_name, "generated treva");
  });
  worker.join();
}

TEST(ThreadName, AReportNameLeavesTheSystemNameAlone) {
  std::thread worker([] {
    ASSERT_EQ(pthread_setname_np(pthread_self(), "kept by system"), 0);
    // Only the report name changes; the system name set just before stays as it was.
    set_current_thread_report_name("main");
    EXPECT_EQ(current_thread_name(), "main");
    char system_name[64] = {};
    ASSERT_EQ(pthread_getname_np(pthread_self(), system_name, sizeof system_name), 0);
    EXPECT_STREQ(system_name, "kept by system");
  });
  worker.join();
}

}  // namespace
}  // namespace orvelle::platform
