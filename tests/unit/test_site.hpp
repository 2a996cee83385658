#pragma once

#include "assets/asset_table.hpp"

namespace orvelle::testing {

// The asset table generated from tests/unit/fixtures/site: several pages, nested folders, a file that
// looks like an image, and a page with invalid UTF-8.
assets::AssetTable test_site_asset_table() noexcept;

}  // namespace orvelle::testing
