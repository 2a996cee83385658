#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "assets/asset_table.hpp"

namespace orvelle::shell {
class RunningApp;
}

namespace orvelle::assets {

// The shell's asset-access interface: how the shell reads the application's embedded assets.
// The four operations are declared in the interface's order.
class AssetAccess {
 public:
  virtual ~AssetAccess() = default;

  // Called once while the shell sets the application up, after the configured windows exist.
  virtual void start_hook(shell::RunningApp& app) = 0;
  // The bytes stored under an asset key, decompressed; nothing when the key has no entry or its bytes do
  // not decompress.
  virtual std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const = 0;
  // Every asset key with its bytes as stored, in the order of the entry list.
  virtual std::span<const AssetEntry> all_entries() const = 0;
  // The policy hashes of one HTML page: the common ones first, then those stored for that page.
  virtual std::vector<PolicyHash> policy_hashes(std::string_view page_key) const = 0;
};

}  // namespace orvelle::assets
