#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fake_host.hpp"
#include "shell/core/groups/group_registry.hpp"

namespace orvelle::shell::testing {

inline CommandResult failure(std::string text) { return std::unexpected(std::move(text)); }

// The built-in groups on a fake host with the windows "main" and "other", called without the router.
struct Groups {
  FakeHost host;
  ShellState state{host};
  std::vector<CommandGroup> groups;

  explicit Groups(GroupSetup setup = {{"Orvelle Retail", "0.1.0", "io.example.app"}, {}}) {
    host.windows["main"].title = "Orvelle Retail";
    host.windows["other"].title = "Other";
    groups = builtin_groups(host, state, setup);
  }

  // `key` is "group|command"; the caller is the web view of the same label as its window.
  CommandResult call(std::string_view key, const nlohmann::json& args = nlohmann::json::object(),
                     std::string_view caller = "main") {
    const auto bar = key.find('|');
    const auto group = key.substr(0, bar);
    const auto command = key.substr(bar + 1);
    for (const auto& g : groups) {
      if (g.name() != group) continue;
      auto answer = g.run(CheckedCall{command, args, Caller{caller, caller}});
      if (!answer) {
        ADD_FAILURE() << key << " is not served";
        return failure("not served");
      }
      return std::move(*answer);
    }
    ADD_FAILURE() << "no group " << group;
    return failure("no group");
  }
  // The value of a call that must succeed.
  nlohmann::json value(std::string_view key, const nlohmann::json& args = nlohmann::json::object(),
                       std::string_view caller = "main") {
    auto result = call(key, args, caller);
    EXPECT_TRUE(result.has_value()) << key << " " << args << ": " << (result ? "" : result.error());
    return result ? *result : nlohmann::json(nullptr);
  }
};

struct GroupsFixture : ::testing::Test, Groups {
  using Groups::Groups;
};

struct CallCase {
  std::string_view command;
  nlohmann::json args;
  CommandResult expected;
};

// An answer in a form that a failed comparison prints readably.
inline nlohmann::json shown(const CommandResult& result) {
  return result ? nlohmann::json{{"value", *result}} : nlohmann::json{{"error", result.error()}};
}

// Runs each case and compares the whole answer.
inline void expect_answers(Groups& f, std::initializer_list<CallCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(shown(f.call(c.command, c.args)), shown(c.expected)) << c.command << " " << c.args;
}

}  // namespace orvelle::shell::testing
