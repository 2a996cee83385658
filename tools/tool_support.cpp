/*
 * Gives the generators their shared plumbing: parse_command_line splits argv into named options
 * and operands, read_file and write_file move bytes between disk and memory, and report turns an
 * outcome into an exit status. Each returns std::expected, so a tool can chain the steps and pass
 * the first failure to report.
 */
#include "tool_support.hpp"

#include <fstream>
#include <iostream>
#include <iterator>

namespace orvelle::tools {

std::expected<CommandLine, std::string> parse_command_line(int argc, char** argv,
                                                           std::initializer_list<const char*> required) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A trailing "--name" has no value to take, so it becomes an operand and a required check for
    // it fails; a repeated option keeps its last value.
    if (arg.starts_with("--") && i + 1 < argc) {
      line.options[arg.substr(2)] = argv[++i];
    } else {
      line.operands.push_back(arg);
    }
  }
  for (const char* name : required) {
    if (!line.options.contains(name)) {
      return std::unexpected(std::string{"missing --"} + name);
    }
  }
  return line;
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
  // A file that failed to open reads as an empty range, so the open check after the read still
  // catches it.
  if (!in.is_open() || in.bad()) {
    return std::unexpected("cannot be read");
  }
  return bytes;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            const std::function<std::expected<void, std::string>(std::ostream&)>& write) {
  // The callback only ever writes the neighbour; the rename happens after close succeeds,
  // replacing path in one step.
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out{partial, std::ios::binary | std::ios::trunc};
    if (auto written = write(out); !written) {
      return written;
    }
    out.close();
    if (!out) {
      return std::unexpected("cannot write " + partial.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    return std::unexpected("cannot write " + path.string() + ": " + error.message());
  }
  return {};
}

int report(const std::expected<void, std::string>& outcome, const char* tool) {
  if (outcome) {
    return 0;
  }
  std::cerr << tool << ": " << outcome.error() << '\n';
  return 1;
}

}  // namespace orvelle::tools
