#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "assets/asset_table.hpp"

namespace context_fixture {

// A table over read-only data of its own, so that the context can be checked to hold exactly it.
inline const std::array<std::uint8_t, 3> kPageBytes{0x1b, 0x02, 0x00};
inline const std::array<orvelle::assets::AssetEntry, 1> kEntries{{{"/index.html", kPageBytes}}};
inline const std::array<std::array<std::uint32_t, 2>, 1> kDisplacements{{{0, 0}}};

inline orvelle::assets::AssetTable asset_table() {
  return orvelle::assets::AssetTable{
      .asset_map = {.hashKey = 0x1234, .displacements = kDisplacements, .entries = kEntries},
      .common_policy_hashes = {},
      .page_policy_hashes = {.hashKey = 0x5678, .displacements = {}, .entries = {}},
  };
}

}  // namespace context_fixture
