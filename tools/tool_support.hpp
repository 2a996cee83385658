#pragma once

// What the build-time generators share: their command lines, reading inputs and writing outputs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace orvelle::tools {

struct CommandLine {
  std::map<std::string, std::string> options;
  std::vector<std::string> operands;
};

// "--name value" pairs into options, everything else into operands; fails when a required option is
// missing.
std::expected<CommandLine, std::string> parse_command_line(int argc, char** argv,
                                                           std::initializer_list<const char*> required);

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path);

// Writes through a neighbouring file and renames it into place, so a failed run leaves no half-written
// output for the build to take as current.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            const std::function<std::expected<void, std::string>(std::ostream&)>& write);

// Reports the failure as the tool's one line on standard error; the exit status for main.
int report(const std::expected<void, std::string>& outcome, const char* tool);

}  // namespace orvelle::tools
