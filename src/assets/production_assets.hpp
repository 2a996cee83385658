#pragma once

#include "assets/asset_table.hpp"

namespace orvelle::assets {

// The application's embedded content: every file of the front-end directory, generated when the program
// is built. Builds the value from constant data without allocating.
AssetTable production_asset_table() noexcept;

}  // namespace orvelle::assets
