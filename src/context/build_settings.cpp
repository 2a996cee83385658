/*
 * Supplies the shell's fixed build and packaging descriptions and the text names of package kinds.
 * build_bundle_settings first builds each platform record in a local of its own and then moves
 * them all into the result. The Linux records are gathered into one record before the macOS and
 * iOS records are made.
 */
#include "context/build_settings.hpp"

#include <utility>

#include "context/enum_names.hpp"

namespace orvelle::context {
namespace {

// The names follow the enumerators' order, and the static_assert ties their count to Dmg being the
// last enumerator, so a new kind needs both a name here and the assert updated.
constexpr auto kPackageKindNames = enum_names<PackageKind>("deb", "rpm", "appimage", "msi", "nsis", "app", "dmg");
static_assert(kPackageKindNames.names.size() == std::to_underlying(PackageKind::Dmg) + 1U);

}  // namespace

// Maps through kPackageKindNames, whose names follow the enumerators' order.
std::string_view name(PackageKind kind) noexcept { return kPackageKindNames(kind); }

// The frontend comes from the kFrontendDirectory folder; every other build option is left unset,
// off or empty.
BuildSettings build_build_settings() {
  return BuildSettings{
      .buildRunner = std::nullopt,
      .devServerAddress = std::nullopt,
      .frontendSource = FrontendDirectory{Path{kFrontendDirectory}},
      .preDevHook = std::nullopt,
      .preBuildHook = std::nullopt,
      .prePackageHook = std::nullopt,
      .buildFeatures = std::nullopt,
      .pruneUnusedCommands = false,
      .extraWatchPaths = {},
  };
}

// Each returns a default-constructed record, so its map is made inside the call, at the point
// where build_bundle_settings makes the call.
RpmBundleSettings default_rpm_settings() { return RpmBundleSettings{}; }
MacBundleSettings default_macos_settings() { return MacBundleSettings{}; }
IosBundleSettings default_ios_settings() { return IosBundleSettings{}; }

BundleSettings build_bundle_settings() {
  // Copies the five kIconFiles paths into strings the record owns.
  std::vector<std::string> icon_files{std::begin(kIconFiles), std::end(kIconFiles)};
  // The runtime comes from a silent download bootstrapper and downgrades are allowed; signing,
  // timestamping and the installer formats are left unconfigured.
  WindowsBundleSettings windows{
      .signingDigest = std::nullopt,
      .signingCertificate = std::nullopt,
      .timestampServer = std::nullopt,
      .rfc3161Timestamps = false,
      .runtimeInstallMode = DownloadBootstrapper{.silent = true},
      .allowDowngrade = true,
      .installerProductCode = std::nullopt,
      .msi = std::nullopt,
      .nsis = std::nullopt,
      .customSignCommand = std::nullopt,
  };
  // Each record below makes its map as it is constructed, so the order of these lines is the order in
  // which the maps take their keys.
  AppImageBundleSettings appimage{.includeMediaFramework = false};
  DebBundleSettings deb;
  RpmBundleSettings rpm = default_rpm_settings();
  // The three Linux records are moved rather than rebuilt, so their maps keep the keys they took
  // above.
  LinuxBundleSettings linux{.appimage = std::move(appimage), .deb = std::move(deb), .rpm = std::move(rpm)};
  MacBundleSettings macos = default_macos_settings();
  IosBundleSettings ios = default_ios_settings();
  return BundleSettings{
      .packagingEnabled = true,
      .packageKinds = AllPackageKinds{},
      .updaterArtifacts = UpdaterArtifacts::Off,
      .publisher = std::nullopt,
      .homepage = std::nullopt,
      .iconFiles = std::move(icon_files),
      .resourceFiles = std::nullopt,
      .copyright = std::nullopt,
      .license = std::nullopt,
      .licenseFile = std::nullopt,
      .category = std::nullopt,
      .fileAssociations = std::nullopt,
      .shortDescription = std::nullopt,
      .longDescription = std::nullopt,
      .localToolsDirectory = false,
      .extraBinaries = std::nullopt,
      .windows = std::move(windows),
      .linux = std::move(linux),
      .macos = std::move(macos),
      .ios = std::move(ios),
      .android = AndroidBundleSettings{.minSdkVersion = 24, .versionCode = std::nullopt,
                                       .incrementVersionCode = false, .buildFlavor = std::nullopt},
  };
}

}  // namespace orvelle::context
