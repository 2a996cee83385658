#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <vector>

namespace orvelle::tools {

struct StoredAsset {
  std::string key;
  std::vector<std::uint8_t> stream;
};

// What the generated function is called and which header declares it.
struct TableFunction {
  std::string name_space;
  std::string name;
  std::string declaring_header;
};

// Writes a C++ source that defines `function` returning an AssetTable over constant data: the assets in
// perfect-hash order, no policy hashes, and an empty per-page map under the same hash key.
std::expected<void, std::string> write_table_source(std::ostream& out, const TableFunction& function,
                                                    const std::vector<StoredAsset>& assets);

}  // namespace orvelle::tools
