// The program's own reading of the two build settings: each value that the configure's table says the
// program cannot use, it indeed cannot, and the value that the configure accepts it reads.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/url.hpp"
#include "shell/core/state/base_paths.hpp"

namespace orvelle::testing {
namespace {

struct Row {
  std::string name;
  std::string setting;
  std::string value;
  std::string verdict;
};

std::vector<Row> refused_rows() {
  std::ifstream in{ORVELLE_REFUSED_TABLE};
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t bar = line.find('|', start);
      fields.push_back(line.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    EXPECT_EQ(fields.size(), 5U) << line;
    if (fields.size() == 5) rows.push_back({fields[0], fields[1], fields[2], fields[4]});
  }
  return rows;
}

// What the program makes of a dashboard address: the parser's error, "port 0", or "read".
std::string address_verdict(const std::string& value) {
  const auto url = platform::Url::parse(value);
  if (!url) return std::string{platform::name(url.error().kind)};
  return url->port() == 0 ? "port 0" : "read";
}

// What the program makes of an identifier: the profile folders it names, or "no identifier".
std::string identifier_verdict(const std::string& value) {
  shell::paths::Environment environment;
  environment.variable = [](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return "/home/user";
    return std::nullopt;
  };
  environment.identifier = value;
  return shell::paths::locate(shell::paths::BaseDirectory::AppData, environment) ? "read" : "no identifier";
}

TEST(ProgramReading, CannotUseAnyValueThatTheConfigureRefusesForIt) {
  const std::vector<Row> rows = refused_rows();
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + ": \"" + row.value + "\"");
    if (row.setting == "ORVELLE_DASHBOARD_ADDRESS") {
      EXPECT_EQ(address_verdict(row.value), row.verdict);
    } else {
      ASSERT_EQ(row.setting, "ORVELLE_APP_IDENTIFIER");
      EXPECT_EQ(identifier_verdict(row.value), row.verdict);
    }
  }
}

TEST(ProgramReading, ReadsTheValuesThatTheConfigureAccepts) {
  const auto url = platform::Url::parse(ORVELLE_ACCEPTED_ADDRESS);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->text(), ORVELLE_ACCEPTED_ADDRESS) << "the program keeps the address as it was configured";
  EXPECT_EQ(url->port(), 65535);
  EXPECT_EQ(identifier_verdict(ORVELLE_ACCEPTED_IDENTIFIER), "read");
}

}  // namespace
}  // namespace orvelle::testing
