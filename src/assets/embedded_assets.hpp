#pragma once

#include "assets/asset_access.hpp"
#include "assets/asset_table.hpp"

namespace orvelle::assets {

// The asset-access interface over an AssetTable: stored streams are decoded anew on every lookup, so
// nothing is cached and any number of threads may look up at once.
class EmbeddedAssets final : public AssetAccess {
 public:
  explicit EmbeddedAssets(AssetTable table) noexcept : table_(table) {}

  void start_hook(shell::RunningApp& app) override;
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override;
  std::span<const AssetEntry> all_entries() const override;
  std::vector<PolicyHash> policy_hashes(std::string_view page_key) const override;

  const AssetTable& table() const noexcept { return table_; }

 private:
  AssetTable table_;
};

}  // namespace orvelle::assets
