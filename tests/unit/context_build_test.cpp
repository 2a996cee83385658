#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context/app_context.hpp"
#include "context/permission_groups.hpp"
#include "context_fixture.hpp"
#include "live_blocks.hpp"
#include "platform/fatal.hpp"
#include "platform/keyed_hash_map.hpp"

namespace orvelle::context {
namespace {

constexpr std::string_view kContextThreadName = "generated trevane context creation";

// The program's literals with one of them replaced.
template <class Field, class Value>
ContextLiterals with(Field ContextLiterals::*field, Value value) {
  ContextLiterals literals = kProductLiterals;
  literals.*field = value;
  return literals;
}
const ContextLiterals kAddressWithoutScheme =
    with(&ContextLiterals::dashboardAddress, "dashboard.orvelleretail.example/");
const ContextLiterals kVersionWithTwoNumbers = with(&ContextLiterals::versionText, "0.1");
const ContextLiterals kLastGrantPatternUnterminated =
    with(&ContextLiterals::lastGrantWindowLabelPattern, "ma[in");

// One build on a fresh, named thread, as the entry runs it, with that thread's heap blocks counted.
struct Observed {
  bool built = false;
  std::optional<std::string> failure;  // the fatal failure's message
  std::string report;                  // standard error during the build
  long live_with_context = 0;          // blocks the finished context holds
  long peak = 0;                       // most blocks live at once during the build
  long live_after = 0;                 // blocks still live once the build is over and its result gone
  std::optional<platform::HashKeys> keys_after;
};

Observed observe_build(const ContextLiterals& literals) {
  Observed seen;
  std::thread([&] {
    platform::set_current_thread_name(kContextThreadName);
    testing::internal::CaptureStderr();
    live_blocks::start_tracking();
    try {
      AppContext context = build_app_context(context_fixture::asset_table(), literals);
      seen.built = true;
      seen.live_with_context = live_blocks::live();
    } catch (const platform::FatalFailure& failure) {
      // The copy belongs to the observer, not to the build.
      live_blocks::stop_tracking();
      seen.failure = failure.message();
    }
    seen.live_after = live_blocks::live();
    seen.peak = live_blocks::peak();
    live_blocks::stop_tracking();
    seen.report = testing::internal::GetCapturedStderr();
    seen.keys_after = platform::peek_thread_hash_keys();
  }).join();
  return seen;
}

std::string failure_message(std::string_view error_debug_form) {
  return std::string{platform::kFailedResultCheck} + ": " + std::string{error_debug_form};
}

TEST(BuildAppContext, SucceedsQuietlyAndItsContextReleasesEverything) {
  const Observed seen = observe_build(kProductLiterals);
  EXPECT_TRUE(seen.built);
  EXPECT_EQ(seen.failure, std::nullopt);
  EXPECT_EQ(seen.report, "");
  EXPECT_GT(seen.live_with_context, 0);
  EXPECT_EQ(seen.live_after, 0);
}

// Blocks that the value made by `make` holds, counted on the calling thread.
template <class Make>
long blocks_held(Make make) {
  live_blocks::start_tracking();
  long held = 0;
  {
    const auto value = make();
    held = live_blocks::live();
  }
  live_blocks::stop_tracking();
  return held;
}

// Each failure road: the report on standard error, the thread's failure in place of a context, and every
// block built so far released; a later failure has more built when it fails.
TEST(BuildAppContext, LiteralThatDoesNotParseFailsCreationAndReleasesEverythingBuilt) {
  struct Road {
    std::string_view name;
    ContextLiterals literals;
    std::string message;
  };
  const Road roads[] = {
      {"address without a scheme", kAddressWithoutScheme, failure_message("RelativeWithoutBase")},
      {"version with two numbers", kVersionWithTwoNumbers,
       failure_message("VersionError(\"the text ends at position 3 where the patch number should be\")")},
      {"label pattern of the last grant", kLastGrantPatternUnterminated,
       failure_message("PatternError { pos: 2, msg: \"unterminated character class\" }")},
  };
  const std::string report_head =
      "\nthread 'generated trevane context creation' \\([0-9]+\\) panicked at src.main:5:14:\n";

  std::vector<Observed> seen;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const Observed& build = seen.emplace_back(observe_build(road.literals));
    EXPECT_FALSE(build.built);
    EXPECT_EQ(build.failure, road.message);
    EXPECT_THAT(build.report, testing::ContainsRegex("^" + report_head));
    EXPECT_TRUE(build.report.ends_with(":14:\n" + road.message + "\n")) << build.report;
    EXPECT_EQ(build.live_after, 0);
  }

  const Observed& no_scheme = seen[0];
  const Observed& two_numbers = seen[1];
  const Observed& last_grant = seen[2];
  EXPECT_GT(no_scheme.peak, 0);
  EXPECT_LT(no_scheme.peak, two_numbers.peak);
  EXPECT_LT(two_numbers.peak, last_grant.peak);
  // When the last grant fails, the groups and the 91 grants before it are live at once.
  const long groups = blocks_held(build_permission_groups);
  const long grants = blocks_held([] { return build_grant_table(same_pattern_for_each_grant("main")); });
  EXPECT_GT(last_grant.peak, groups + grants * 91 / 92);
}

// The address is parsed before any section exists: no hash map has been made on the thread when it
// fails. The version is parsed after the four packaging maps and the plugin map.
TEST(BuildAppContext, FailureStepShowsInTheThreadsHashKeys) {
  const Observed no_scheme = observe_build(kAddressWithoutScheme);
  EXPECT_EQ(no_scheme.keys_after, std::nullopt);
  const Observed two_numbers = observe_build(kVersionWithTwoNumbers);
  EXPECT_TRUE(two_numbers.keys_after.has_value());
}

TEST(BuildAppContext, MapsTakeTheThreadsKeysInBuildOrder) {
  std::thread([] {
    const AppContext context = build_app_context(context_fixture::asset_table());
    const BundleSettings& bundle = context.settings.bundle;
    const platform::HashKeys first = bundle.linux.appimage.extraFiles.keys();
    const platform::HashKeys in_order[] = {
        bundle.linux.appimage.extraFiles.keys(), bundle.linux.deb.extraFiles.keys(),
        bundle.linux.rpm.extraFiles.keys(), bundle.macos.extraFiles.keys(), context.settings.plugins.keys()};
    for (std::uint64_t i = 0; i < std::size(in_order); ++i) {
      EXPECT_EQ(in_order[i], (platform::HashKeys{first.k0 + i, first.k1})) << "map " << i;
    }
    EXPECT_EQ(platform::peek_thread_hash_keys(), (platform::HashKeys{first.k0 + 5, first.k1}));
  }).join();
}

TEST(ContextThreadBody, BuildsFromTheProgramsLiterals) {
  const AppContext context = context_thread_body(context_fixture::asset_table());
  EXPECT_EQ(context.settings.identifier, kProductLiterals.identifier);
  EXPECT_EQ(context.productInfo.version.to_string(), "0.1.0");
}

TEST(BuildAppContextDeathTest, ExhaustedMemoryAbortsWithoutTheFailureReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Fail the context's third allocation: by then texts and the window list are built and would be
  // released by an unwinding failure; none is.
  EXPECT_EXIT(
      {
        platform::set_current_thread_name(kContextThreadName);
        live_blocks::start_tracking();
        live_blocks::fail_allocation(3);
        try {
          (void)build_app_context(context_fixture::asset_table());
        } catch (...) {
          std::_Exit(3);
        }
        std::_Exit(4);
      },
      testing::KilledBySignal(SIGABRT), "^memory allocation of [0-9]+ bytes failed\n$");
}

}  // namespace
}  // namespace orvelle::context
