/*
 * Checks the records in the AppContext that build_app_context makes from the program's literals
 * and the fixture's asset table. One context is built in the suite's set-up, read by every
 * BuiltContext test and deleted in tear-down; the other tests call the default builders and
 * helpers directly. The checks pin each member, present or absent, and in places whether a buffer
 * is shared or separate: the asset table's arrays are the fixture's own, and the icon's pixels are
 * window_icon_pixels. The last tests cover the package kinds' names, the response-header table's
 * order and member pointers, and the text header_text writes for each value form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "context/app_context.hpp"
#include "context/permission_groups.hpp"
#include "context/window_icon_pixels.hpp"
#include "context_fixture.hpp"

namespace orvelle::context {
namespace {

// One context from the program's literals, shared by the checks of its records.
class BuiltContext : public testing::Test {
 protected:
  // Built on the heap once per suite, since the build is shared by all the tests below; deleted
  // again in TearDownTestSuite.
  static void SetUpTestSuite() { context_ = new AppContext(build_app_context(context_fixture::asset_table())); }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  static const AppContext& context() { return *context_; }
  static const ShellSettings& settings() { return context_->settings; }

 private:
  // An inline static member, so it needs no definition outside the class; it is null outside the
  // suite.
  static inline AppContext* context_ = nullptr;
};

TEST_F(BuiltContext, MembersPresentAndAbsent) {
  EXPECT_NE(context().assets, nullptr);
  EXPECT_TRUE(context().defaultWindowIcon.has_value());
  EXPECT_EQ(context().appIcon, std::nullopt);
  EXPECT_FALSE(context().pluginScripts.has_value());
}

TEST_F(BuiltContext, AssetTableIsTheOneHandedIn) {
  // dynamic_cast on a reference throws std::bad_cast if the assets are of another type, so a wrong
  // type fails the test rather than reading a bad object.
  const auto& held = dynamic_cast<const ContextAssets&>(*context().assets).table();
  const assets::AssetTable given = context_fixture::asset_table();
  EXPECT_EQ(held.asset_map.hashKey, given.asset_map.hashKey);
  // Data pointers, not contents, are compared: the held table must refer to the fixture's inline
  // arrays, which have one address across calls to asset_table.
  EXPECT_EQ(held.asset_map.entries.data(), given.asset_map.entries.data());
  EXPECT_EQ(held.asset_map.entries.size(), given.asset_map.entries.size());
  EXPECT_EQ(held.asset_map.displacements.data(), given.asset_map.displacements.data());
  EXPECT_EQ(held.asset_map.displacements.size(), given.asset_map.displacements.size());
  EXPECT_EQ(held.common_policy_hashes.data(), given.common_policy_hashes.data());
  EXPECT_EQ(held.common_policy_hashes.size(), given.common_policy_hashes.size());
  // The fixture's page-policy table has only a key and no entries, so its key and two zero sizes
  // are all there is to compare.
  EXPECT_EQ(held.page_policy_hashes.hashKey, given.page_policy_hashes.hashKey);
  EXPECT_EQ(held.page_policy_hashes.entries.size(), given.page_policy_hashes.entries.size());
  EXPECT_EQ(held.page_policy_hashes.displacements.size(), given.page_policy_hashes.displacements.size());
}

TEST_F(BuiltContext, Identity) {
  EXPECT_EQ(settings().schemaAddress, std::nullopt);
  EXPECT_EQ(settings().productName, "Orvelle Retail");
  EXPECT_EQ(settings().programFileName, std::nullopt);
  EXPECT_EQ(settings().version, "0.1.0");

  const std::string& id = settings().identifier;
  EXPECT_EQ(id, kProductLiterals.identifier);
  // Four dots with none leading, trailing or doubled give exactly five non-empty segments of
  // lower-case letters, digits and hyphens.
  EXPECT_EQ(std::ranges::count(id, '.'), 4);
  EXPECT_TRUE(std::ranges::all_of(id, [](char c) { return c == '.' || c == '-' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }));
  EXPECT_FALSE(id.starts_with('.') || id.ends_with('.') || id.find("..") != std::string::npos);

  EXPECT_TRUE(settings().plugins.empty());
  // Looking up any name in the empty plugin map gives a null pointer rather than throwing.
  EXPECT_EQ(settings().plugins.find(std::string_view{"any-plugin"}), nullptr);
}

TEST_F(BuiltContext, ProductInfo) {
  const ProductInfo& info = context().productInfo;
  EXPECT_EQ(info.name, "Orvelle Retail");
  // Equal texts in separate buffers.
  EXPECT_EQ(info.name, *settings().productName);
  EXPECT_NE(info.name.data(), settings().productName->data());
  // Version 0.1.0 with both trailing parts empty; to_string then writes just the three numbers.
  EXPECT_EQ(info.version, (platform::Version{0, 1, 0, {}, {}}));
  EXPECT_EQ(info.version.to_string(), "0.1.0");
  // Empty, not absent: a present text with no characters.
  EXPECT_NE(info.authors.data(), nullptr);
  EXPECT_EQ(info.authors, "");
  EXPECT_EQ(info.description, "Thin native desktop shell for the Orvelle Retail web dashboard.");
  EXPECT_EQ(info.packageName, "orvelle-desktop");
}

TEST_F(BuiltContext, WindowIconRefersToOpaqueReadOnlyPixels) {
  const WindowIcon& icon = *context().defaultWindowIcon;
  EXPECT_EQ(icon.width, 32U);
  EXPECT_EQ(icon.height, 32U);
  // Not owned: the icon refers to the static pixel data and copies nothing, as the pointer
  // comparison below confirms.
  EXPECT_FALSE(icon.pixels.owned());
  const auto bytes = icon.pixels.bytes();
  // 32 by 32 pixels of four bytes each makes 4096 bytes.
  ASSERT_EQ(bytes.size(), 32U * 32U * 4U);
  EXPECT_EQ(bytes.data(), window_icon_pixels().data());
  // Every fourth byte from index 3 is the alpha byte; ASSERT stops at the first one below 255 and
  // prints its offset.
  for (std::size_t alpha = 3; alpha < bytes.size(); alpha += 4) ASSERT_EQ(bytes[alpha], 255) << alpha;
}

TEST_F(BuiltContext, ApplicationAndSecuritySettings) {
  const AppSettings& app = settings().app;
  // Exactly one window, labelled "main", the label every grant in the access authority names.
  ASSERT_EQ(app.windows.size(), 1U);
  EXPECT_EQ(app.windows.front().label, "main");
  EXPECT_EQ(app.trayIcon, std::nullopt);
  EXPECT_FALSE(app.privateApis);
  EXPECT_FALSE(app.globalScriptObject);
  EXPECT_FALSE(app.toolkitApplicationId);

  const SecuritySettings& security = app.security;
  EXPECT_EQ(security.contentSecurityPolicy, std::nullopt);
  EXPECT_EQ(security.devContentSecurityPolicy, std::nullopt);
  EXPECT_EQ(security.keepCspUnmodified, KeepCspUnmodified{false});
  EXPECT_FALSE(security.fileProtocol.enabled);
  // An empty path list inside the scope wrapper, compared by value.
  EXPECT_EQ(security.fileProtocol.scope, FileProtocolScope{std::vector<std::filesystem::path>{}});
  EXPECT_EQ(name(security.pattern), "brownfield");
  EXPECT_TRUE(security.capabilityEntries.empty());
  EXPECT_EQ(security.responseHeaders, std::nullopt);
  EXPECT_FALSE(security.freezePrototype);
}

TEST_F(BuiltContext, BuildSettings) {
  const BuildSettings& build = settings().build;
  ASSERT_TRUE(build.frontendSource.has_value());
  // get_if gives null if the source holds another alternative, so the ASSERT stops the test before
  // the dereference below.
  const auto* directory = std::get_if<FrontendDirectory>(&*build.frontendSource);
  ASSERT_NE(directory, nullptr);
  // Character for character: not resolved, not normalised, not made native.
  EXPECT_EQ(directory->path.native(), "../dist");
  EXPECT_EQ(build.buildRunner, std::nullopt);
  EXPECT_EQ(build.devServerAddress, std::nullopt);
  EXPECT_EQ(build.preDevHook, std::nullopt);
  EXPECT_EQ(build.preBuildHook, std::nullopt);
  EXPECT_EQ(build.prePackageHook, std::nullopt);
  EXPECT_EQ(build.buildFeatures, std::nullopt);
  EXPECT_FALSE(build.pruneUnusedCommands);
  EXPECT_TRUE(build.extraWatchPaths.empty());
}

TEST_F(BuiltContext, BundleTopLevel) {
  const BundleSettings& bundle = settings().bundle;
  EXPECT_TRUE(bundle.packagingEnabled);
  // The all-kinds choice, not a list of the seven kinds.
  EXPECT_TRUE(std::holds_alternative<AllPackageKinds>(bundle.packageKinds));
  EXPECT_EQ(bundle.updaterArtifacts, UpdaterArtifacts::Off);
  EXPECT_EQ(bundle.iconFiles, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                         "icons/128x128@2x.png", "icons/icon.icns",
                                                         "icons/icon.ico"}));
  // Each of these seven optional texts is copied into the list and must be empty.
  for (const auto& absent : {bundle.publisher, bundle.homepage, bundle.copyright, bundle.license, bundle.category,
                             bundle.shortDescription, bundle.longDescription}) {
    EXPECT_EQ(absent, std::nullopt);
  }
  EXPECT_EQ(bundle.resourceFiles, std::nullopt);
  EXPECT_EQ(bundle.licenseFile, std::nullopt);
  EXPECT_EQ(bundle.fileAssociations, std::nullopt);
  EXPECT_FALSE(bundle.localToolsDirectory);
  EXPECT_EQ(bundle.extraBinaries, std::nullopt);
}

TEST_F(BuiltContext, BundlePlatformRecords) {
  const BundleSettings& bundle = settings().bundle;
  const WindowsBundleSettings& windows = bundle.windows;
  EXPECT_EQ(windows.signingDigest, std::nullopt);
  EXPECT_EQ(windows.signingCertificate, std::nullopt);
  EXPECT_EQ(windows.timestampServer, std::nullopt);
  EXPECT_FALSE(windows.rfc3161Timestamps);
  // The runtime install mode must be the download-bootstrapper alternative with its silent flag
  // set.
  EXPECT_EQ(windows.runtimeInstallMode, RuntimeInstallMode{DownloadBootstrapper{.silent = true}});
  EXPECT_TRUE(windows.allowDowngrade);
  EXPECT_EQ(windows.installerProductCode, std::nullopt);
  EXPECT_EQ(windows.msi, std::nullopt);
  EXPECT_EQ(windows.nsis, std::nullopt);
  EXPECT_EQ(windows.customSignCommand, std::nullopt);

  EXPECT_FALSE(bundle.linux.appimage.includeMediaFramework);
  EXPECT_TRUE(bundle.linux.appimage.extraFiles.empty());
  const DebBundleSettings& deb = bundle.linux.deb;
  // Pointers to the members themselves, so the five dependency lists are checked without copying.
  for (const auto* list : {&deb.depends, &deb.recommends, &deb.provides, &deb.conflicts, &deb.replaces}) {
    EXPECT_EQ(*list, std::nullopt);
  }
  EXPECT_TRUE(deb.extraFiles.empty());
  EXPECT_EQ(deb.section, std::nullopt);
  EXPECT_EQ(deb.priority, std::nullopt);
  for (const auto* path : {&deb.changelog, &deb.desktopEntryTemplate, &deb.preinst, &deb.postinst, &deb.prerm,
                           &deb.postrm}) {
    EXPECT_EQ(*path, std::nullopt);
  }

  // These three records must equal the default builders, whose values the ShellDefaults tests
  // below pin.
  EXPECT_EQ(bundle.linux.rpm, default_rpm_settings());
  EXPECT_EQ(bundle.macos, default_macos_settings());
  EXPECT_EQ(bundle.ios, default_ios_settings());

  const AndroidBundleSettings& android = bundle.android;
  EXPECT_EQ(android.minSdkVersion, 24U);
  EXPECT_EQ(android.versionCode, std::nullopt);
  EXPECT_FALSE(android.incrementVersionCode);
  EXPECT_EQ(android.buildFlavor, std::nullopt);
}

TEST_F(BuiltContext, AccessAuthorityHoldsTheGroupsAndTheGrants) {
  const AccessAuthority& authority = context().accessAuthority;
  // Each group with its number of rules: an "allow-" and a "deny-" rule for every command.
  const std::pair<std::string_view, std::size_t> groups[] = {
      {"core", 0},           {"core:app", 30},       {"core:event", 8},  {"core:image", 10},
      {"core:menu", 44},     {"core:path", 16},      {"core:resources", 2},
      {"core:tray", 24},     {"core:webview", 36},   {"core:window", 156},
  };
  // The groups are walked in the container's own order alongside this list, so that order must
  // match it: alphabetical here, with "core" first and no rules.
  ASSERT_EQ(authority.groups().size(), std::size(groups));
  auto group = authority.groups().begin();
  for (const auto& [name, rules] : groups) {
    EXPECT_EQ(group->first, name);
    // Twice the command count, e.g. core:window's 156 rules cover 78 commands.
    EXPECT_EQ(group->second.rules.size(), rules) << name;
    ++group;
  }
  // 92 keys; only the first and last names are pinned, and each key holds one local grant for
  // window "main" with no web-view pattern.
  ASSERT_EQ(authority.allowed().size(), 92U);
  EXPECT_EQ(authority.allowed().begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(std::prev(authority.allowed().end())->first, "plugin:window|title");
  for (const auto& [key, grants] : authority.allowed()) {
    ASSERT_EQ(grants.size(), 1U) << key;
    EXPECT_TRUE(std::holds_alternative<LocalOrigin>(grants[0].origin)) << key;
    ASSERT_EQ(grants[0].windowPatterns.size(), 1U) << key;
    EXPECT_EQ(grants[0].windowPatterns[0].text(), "main") << key;
    EXPECT_TRUE(grants[0].webviewPatterns.empty()) << key;
  }
  // No denied entries, no scopes and unchecked application commands, so a local application
  // command passes with zero grants.
  EXPECT_TRUE(authority.denied().empty());
  EXPECT_TRUE(authority.commandScopes().empty());
  EXPECT_TRUE(authority.globalScopes().empty());
  EXPECT_FALSE(authority.checkAppCommands());

  EXPECT_TRUE(resolve_access(authority, {"plugin:window|title", "main", "main", LocalPage{}}).has_value());
  // "Main" is refused: labels compare case-sensitively against the pattern "main".
  EXPECT_FALSE(resolve_access(authority, {"plugin:window|title", "Main", "main", LocalPage{}}).has_value());
}

TEST(ShellDefaults, RpmRecord) {
  const RpmBundleSettings rpm = default_rpm_settings();
  for (const auto* list : {&rpm.requires_, &rpm.recommends, &rpm.provides, &rpm.conflicts, &rpm.obsoletes}) {
    EXPECT_EQ(*list, std::nullopt);
  }
  // A text, not a number.
  EXPECT_EQ(rpm.release, "1");
  // The epoch is a number, 0, unlike the release text above.
  EXPECT_EQ(rpm.epoch, 0U);
  EXPECT_TRUE(rpm.extraFiles.empty());
  for (const auto* path : {&rpm.desktopEntryTemplate, &rpm.preScript, &rpm.postScript, &rpm.preunScript,
                           &rpm.postunScript}) {
    EXPECT_EQ(*path, std::nullopt);
  }
  EXPECT_EQ(rpm.compression, std::nullopt);
}

TEST(ShellDefaults, MacosRecordWithItsDiskImageLayout) {
  const MacBundleSettings mac = default_macos_settings();
  EXPECT_EQ(mac.frameworks, std::nullopt);
  EXPECT_TRUE(mac.extraFiles.empty());
  for (const auto* text : {&mac.bundleVersion, &mac.bundleName, &mac.atsExceptionDomain, &mac.signingIdentity,
                           &mac.notarizationProvider, &mac.entitlements}) {
    EXPECT_EQ(*text, std::nullopt);
  }
  // An optional text that is present.
  EXPECT_EQ(mac.minimumSystemVersion, std::optional<std::string>{"10.13"});
  EXPECT_TRUE(mac.hardenedRuntime);
  EXPECT_EQ(mac.infoPlistFile, std::nullopt);
  EXPECT_EQ(mac.dmg.backgroundImage, std::nullopt);
  EXPECT_EQ(mac.dmg.windowPosition, std::nullopt);
  // The disk image window is 660 by 400; the app icon and the Applications link sit on one row at
  // height 170, 300 apart.
  EXPECT_EQ(mac.dmg.windowSize, (DiskSize{660, 400}));
  EXPECT_EQ(mac.dmg.appIconPosition, (DiskPosition{180, 170}));
  EXPECT_EQ(mac.dmg.applicationsLinkPosition, (DiskPosition{480, 170}));
}

TEST(ShellDefaults, IosRecord) {
  const IosBundleSettings ios = default_ios_settings();
  EXPECT_EQ(ios.projectTemplate, std::nullopt);
  EXPECT_EQ(ios.frameworks, std::nullopt);
  EXPECT_EQ(ios.developmentTeam, std::nullopt);
  EXPECT_EQ(ios.bundleVersion, std::nullopt);
  // A plain text here.
  EXPECT_EQ(ios.minimumSystemVersion, "14.0");
  EXPECT_EQ(ios.infoPlistFile, std::nullopt);
}

TEST(PackageKinds, NamesAsTheShellWritesThem) {
  const std::pair<PackageKind, std::string_view> cases[] = {
      {PackageKind::Deb, "deb"},   {PackageKind::Rpm, "rpm"}, {PackageKind::AppImage, "appimage"},
      {PackageKind::Msi, "msi"},   {PackageKind::Nsis, "nsis"}, {PackageKind::App, "app"},
      {PackageKind::Dmg, "dmg"},
  };
  // Each kind's name is its lower-case short form, one per enumerator.
  for (const auto& [kind, text] : cases) EXPECT_EQ(name(kind), text);
}

TEST(ResponseHeaders, ThirteenInTheShellsOrder) {
  // Thirteen fields; the one at index 8 is spelled "Permission-Policy" as it stands.
  ASSERT_EQ(kResponseHeaderFields.size(), 13U);
  EXPECT_EQ(kResponseHeaderFields.front().header, "Access-Control-Allow-Credentials");
  EXPECT_EQ(kResponseHeaderFields[8].header, "Permission-Policy");
  EXPECT_EQ(kResponseHeaderFields.back().header, "Trevane-Custom-Header");
  // Every field names its own member.
  ResponseHeaderSettings headers;
  // Writes each index as text through each member pointer, then reads all back; two entries
  // sharing a member would leave the earlier one reading the later index and fail.
  for (std::size_t i = 0; i < kResponseHeaderFields.size(); ++i) {
    headers.*kResponseHeaderFields[i].member = HeaderValue{std::to_string(i)};
  }
  for (std::size_t i = 0; i < kResponseHeaderFields.size(); ++i) {
    EXPECT_EQ(header_text(*(headers.*kResponseHeaderFields[i].member)), std::to_string(i));
  }
}

TEST(ResponseHeaders, ValueForms) {
  platform::OrderedMap<std::string> pairs;
  pairs.insert("geolocation", "()");
  pairs.insert("camera", "(self)");
  EXPECT_EQ(header_text(HeaderValue{std::string{"nosniff"}}), "nosniff");
  // A list joins with ", " and an empty list gives an empty text.
  EXPECT_EQ(header_text(HeaderValue{std::vector<std::string>{"GET", "POST"}}), "GET, POST");
  EXPECT_EQ(header_text(HeaderValue{std::vector<std::string>{}}), "");
  // The pairs come out by key, "camera" first although inserted second, each written as name,
  // space, value and joined by "; ".
  EXPECT_EQ(header_text(HeaderValue{pairs}), "camera (self); geolocation ()");
}

}  // namespace
}  // namespace orvelle::context
