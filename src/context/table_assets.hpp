#pragma once

// TEMPORARY: stands in for assets::EmbeddedAssets until that class is on main; at the merge, delete this
// unit and point ContextAssets (app_context.hpp) at assets::EmbeddedAssets.

#include "assets/asset_access.hpp"
#include "assets/asset_table.hpp"

namespace orvelle::context {

// Keeps the table; decompresses nothing, so lookup finds nothing.
class TableAssets final : public assets::AssetAccess {
 public:
  explicit TableAssets(assets::AssetTable table) noexcept : table_(table) {}

  void start_hook(shell::RunningApp& app) override;
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override;
  std::span<const assets::AssetEntry> all_entries() const override;
  std::vector<assets::PolicyHash> policy_hashes(std::string_view page_key) const override;

  const assets::AssetTable& table() const noexcept { return table_; }

 private:
  assets::AssetTable table_;
};

}  // namespace orvelle::context
