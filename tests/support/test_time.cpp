#include "test_time.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvelle::testing {
namespace {

int read_factor() {
  const char* text = std::getenv("ORVELLE_TEST_TIME_FACTOR");
  if (text == nullptr || *text == '\0') return 1;
  const std::string_view digits{text};
  int factor = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), factor);
  if (error != std::errc{} || end != digits.data() + digits.size() || factor < 1) {
    std::fprintf(stderr, "ORVELLE_TEST_TIME_FACTOR must be a whole number from 1 up, not \"%s\"\n", text);
    std::exit(2);
  }
  return factor;
}

struct LongestWait {
  std::chrono::steady_clock::duration took{};
  std::chrono::milliseconds bound{};
};

LongestWait& longest() {
  static LongestWait wait;
  return wait;
}

// Prints each test's longest wait against its bound when the test ends, and starts the next test afresh.
class WaitReport : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { longest() = {}; }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const LongestWait& wait = longest();
    if (wait.bound.count() == 0) return;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(wait.took);
    std::printf("[  WAITED  ] %s.%s: %lld ms of %lld ms\n", test.test_suite_name(), test.name(),
                static_cast<long long>(took.count()), static_cast<long long>(wait.bound.count()));
    std::fflush(stdout);
  }
};

// Registered as the program starts, before any test runs, whichever main the program has.
const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new WaitReport);
  return true;
}();

}  // namespace

int time_factor() {
  static const int factor = read_factor();
  return factor;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds bound) { return bound * time_factor(); }

void note_wait(std::chrono::steady_clock::duration took, std::chrono::milliseconds bound) {
  LongestWait& wait = longest();
  // Compared as shares of their bounds: took / bound > wait.took / wait.bound.
  if (wait.bound.count() == 0 || took * wait.bound.count() > wait.took * bound.count()) wait = {took, bound};
}

}  // namespace orvelle::testing
