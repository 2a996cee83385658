// The own origin's answer to a request address: every address reaches the placeholder page of the
// application's table, the query and fragment never reach a lookup, every key tried has the asset-key form,
// and with nothing to serve the answer is 500 naming the request path. The input is the address.
#include "shell/core/origin/own_origin.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.hpp"
#include "assets/production_assets.hpp"
#include "fuzz_support.hpp"

namespace {

using orvelle::fuzz::require;
using namespace orvelle;

// Begins with "/", has no empty or "." component, no backslash, and ends in "/" only when it is "/".
bool asset_key_form(std::string_view key) {
  if (key == "/") return true;
  if (!key.starts_with('/') || key.ends_with('/') || key.find('\\') != std::string_view::npos) return false;
  for (std::string_view rest = key.substr(1); !rest.empty();) {
    const std::string_view component = fuzz::take_field(rest, '/');
    if (component.empty() || component == ".") return false;
  }
  return true;
}

// The application's table, remembering the keys it was asked for.
class Asked final : public assets::AssetAccess {
 public:
  Asked() : inner_(assets::production_asset_table()) {}
  void start_hook(shell::RunningApp& app) override { inner_.start_hook(app); }
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override {
    keys.emplace_back(key);
    return inner_.lookup(key);
  }
  std::span<const assets::AssetEntry> all_entries() const override { return inner_.all_entries(); }
  std::vector<assets::PolicyHash> policy_hashes(std::string_view key) const override {
    return inner_.policy_hashes(key);
  }
  mutable std::vector<std::string> keys;

 private:
  assets::EmbeddedAssets inner_;
};

const std::vector<std::uint8_t>& placeholder() {
  static const auto page = *assets::EmbeddedAssets{assets::production_asset_table()}.lookup("/index.html");
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string address{fuzz::text_of(data, size)};
  const std::string path = shell::request_path(address, shell::kOwnOrigin);
  require(!path.empty() && fuzz::valid_utf8(path), "the request path is UTF-8 text, never empty");
  require(path == "index.html" || shell::asset_key(path) != "/", "the root is asked for as index.html");
  const auto keys = shell::candidate_keys(path);
  for (const auto& key : keys) require(asset_key_form(key), "every candidate is an asset key");
  require(keys.back() == "/index.html", "the last candidate is the root's page");

  const Asked table;
  const auto page = shell::answer_own_origin(table, address, shell::kOwnOrigin, {});
  require(page.status == 200 && page.media_type == "text/html" && page.body == placeholder() && page.headers.empty(),
          "every address of the application reaches its placeholder page");
  require(!table.keys.empty() && table.keys.back() == "/index.html" && table.keys.size() <= keys.size(),
          "the lookups stop at the first hit");
  for (std::size_t i = 0; i < table.keys.size(); ++i)
    require(table.keys[i] == keys[i], "the candidates are tried in order");

  const assets::EmbeddedAssets nothing{assets::AssetTable{}};
  const auto missing = shell::answer_own_origin(nothing, address, shell::kOwnOrigin, {});
  const std::string body{missing.body.begin(), missing.body.end()};
  require(missing.status == 500 && missing.media_type == "text/plain" && body == "asset not found: " + path,
          "with nothing to serve the answer is 500 naming the request path");
  return 0;
}
