/*
 * Serves the asset interface from an AssetTable: keys are found with the perfect-hash probe and
 * decoded on every lookup, and a page's policy hashes are the common list followed by that page's
 * own.
 */
#include "assets/embedded_assets.hpp"

#include "assets/brotli_decode.hpp"
#include "assets/perfect_hash.hpp"

namespace orvelle::assets {

// Setting up the application needs nothing from this table.
void EmbeddedAssets::start_hook(shell::RunningApp& /*app*/) {}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::lookup(std::string_view key) const {
  const auto* entry = find(table_.asset_map, key);
  if (entry == nullptr) {
    return std::nullopt;
  }
  // A key that has an entry but whose bytes fail to decode also yields nothing.
  return brotli_decode(entry->value);
}

std::span<const AssetEntry> EmbeddedAssets::all_entries() const { return table_.asset_map.entries; }

std::vector<PolicyHash> EmbeddedAssets::policy_hashes(std::string_view page_key) const {
  // Copying the common hashes first keeps them ahead of the page's own; a page with no entry gets
  // only the common ones.
  std::vector<PolicyHash> hashes(table_.common_policy_hashes.begin(), table_.common_policy_hashes.end());
  if (const auto* page = find(table_.page_policy_hashes, page_key)) {
    hashes.insert(hashes.end(), page->value.begin(), page->value.end());
  }
  return hashes;
}

}  // namespace orvelle::assets
