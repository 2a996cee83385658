// Builds the embedded asset table from a front-end directory: each file becomes the entry "/" + its path
// below the directory, stored as one Brotli stream, and the table is written out as a C++ source.
//
//   orvelle-asset-table-gen --root DIR --output FILE.cpp --namespace NS --function NAME --header H FILE...

#include <algorithm>
#include <filesystem>

#include "brotli_stream.hpp"
#include "table_source.hpp"
#include "tool_support.hpp"

namespace fs = std::filesystem;
namespace tools = orvelle::tools;

namespace {

// The asset key of a file: "/" and its path below the root, with "/" between components. Taken from the
// names alone, so a link inside the root keeps its own name.
std::expected<std::string, std::string> asset_key(const fs::path& root, const fs::path& file) {
  const auto normal = [](const fs::path& p) { return fs::absolute(p).lexically_normal(); };
  const fs::path relative = normal(file).lexically_relative(normal(root));
  if (relative.empty() || *relative.begin() == "..") {
    return std::unexpected("not below " + root.string());
  }
  return "/" + relative.generic_string();
}

std::expected<void, std::string> run(const tools::CommandLine& line) {
  const auto& options = line.options;
  std::vector<tools::StoredAsset> assets;
  for (const auto& file : line.operands) {
    const auto key = asset_key(options.at("root"), file);
    if (!key) {
      return std::unexpected(file + ": " + key.error());
    }
    const auto bytes = tools::read_file(file);
    if (!bytes) {
      return std::unexpected(file + ": " + bytes.error());
    }
    auto stream = tools::compress_asset(*bytes);
    if (!stream) {
      return std::unexpected(file + ": " + stream.error());
    }
    assets.push_back({*key, std::move(*stream)});
  }
  std::sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  const tools::TableFunction function{options.at("namespace"), options.at("function"), options.at("header")};
  return tools::write_file(options.at("output"),
                           [&](std::ostream& out) { return tools::write_table_source(out, function, assets); });
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = tools::parse_command_line(argc, argv, {"root", "output", "namespace", "function", "header"});
  return tools::report(line ? run(*line) : std::unexpected(line.error()), "orvelle-asset-table-gen");
}
