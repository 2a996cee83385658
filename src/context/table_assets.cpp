// TEMPORARY: see table_assets.hpp.
#include "context/table_assets.hpp"

namespace orvelle::context {

// Does nothing when the app starts.
void TableAssets::start_hook(shell::RunningApp&) {}

// Every key misses, whatever the table holds.
std::optional<std::vector<std::uint8_t>> TableAssets::lookup(std::string_view) const { return std::nullopt; }

std::span<const assets::AssetEntry> TableAssets::all_entries() const { return table_.asset_map.entries; }

// Common hashes come first, then those of each page entry whose key equals `page_key` exactly;
// several matching entries all contribute, in table order.
std::vector<assets::PolicyHash> TableAssets::policy_hashes(std::string_view page_key) const {
  std::vector<assets::PolicyHash> hashes{table_.common_policy_hashes.begin(), table_.common_policy_hashes.end()};
  for (const auto& entry : table_.page_policy_hashes.entries) {
    if (entry.key == page_key) hashes.insert(hashes.end(), entry.value.begin(), entry.value.end());
  }
  return hashes;
}

}  // namespace orvelle::context
