/*
 * Declares the records that describe how the application is built and packaged; each is a plain
 * value type with defaulted equality, so whole descriptions compare member by member. Where a
 * setting can take alternative forms, it is a variant, such as a build runner given as a bare
 * command text or as a command with a working directory and arguments. BundleSettings gathers one
 * record per platform, with the Linux formats nested in LinuxBundleSettings and the disk image
 * layout nested in MacBundleSettings. build_build_settings and build_bundle_settings fill these
 * records with the shell's fixed values.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keyed_hash_map.hpp"
#include "platform/ordered_map.hpp"
#include "platform/url.hpp"

namespace orvelle::context {

using Path = std::filesystem::path;
// Extra files of a package, from the file in the source tree to its place in the package.
using PathMap = platform::KeyedHashMap<Path, Path>;

// ---- Build ----

struct RunnerCommand {
  // The runner's command text; an empty working directory or argument list compares unequal to an
  // absent one.
  std::string command{};
  std::optional<std::string> workingDirectory{};
  std::optional<std::vector<std::string>> arguments{};
  friend bool operator==(const RunnerCommand&, const RunnerCommand&) = default;
};
using BuildRunner = std::variant<std::string, RunnerCommand>;

// The long form of DevHook; unlike HookCommand, it carries a wait flag, which is false unless set.
struct DevHookCommand {
  std::string script{};
  std::optional<std::string> workingDirectory{};
  bool wait = false;
  friend bool operator==(const DevHookCommand&, const DevHookCommand&) = default;
};
using DevHook = std::variant<std::string, DevHookCommand>;

struct HookCommand {
  std::string script{};
  std::optional<std::string> workingDirectory{};
  friend bool operator==(const HookCommand&, const HookCommand&) = default;
};
using BuildHook = std::variant<std::string, HookCommand>;

// One of FrontendSource's three forms: an address, a directory or a list of files.
// build_build_settings uses the directory form.
struct FrontendAddress {
  platform::Url url;
  friend bool operator==(const FrontendAddress&, const FrontendAddress&) = default;
};
struct FrontendDirectory {
  Path path{};
  friend bool operator==(const FrontendDirectory&, const FrontendDirectory&) = default;
};
struct FrontendFiles {
  std::vector<Path> paths{};
  friend bool operator==(const FrontendFiles&, const FrontendFiles&) = default;
};
using FrontendSource = std::variant<FrontendAddress, FrontendDirectory, FrontendFiles>;

// Every member except pruneUnusedCommands and extraWatchPaths is optional, and a
// default-constructed record leaves them all absent, false or empty.
struct BuildSettings {
  std::optional<BuildRunner> buildRunner{};
  std::optional<platform::Url> devServerAddress{};
  std::optional<FrontendSource> frontendSource{};
  std::optional<DevHook> preDevHook{};
  std::optional<BuildHook> preBuildHook{};
  std::optional<BuildHook> prePackageHook{};
  std::optional<std::vector<std::string>> buildFeatures{};
  bool pruneUnusedCommands = false;
  std::vector<Path> extraWatchPaths{};
  friend bool operator==(const BuildSettings&, const BuildSettings&) = default;
};

// A relative path, kept as it stands; build_build_settings wraps it in the FrontendDirectory form.
inline constexpr std::string_view kFrontendDirectory = "../dist";

BuildSettings build_build_settings();

// ---- Packaging ----

enum class PackageKind { Deb, Rpm, AppImage, Msi, Nsis, App, Dmg };
// The lowercase format name of the kind, taken from kPackageKindNames in enumerator order.
std::string_view name(PackageKind kind) noexcept;

// The PackageKinds form that selects every kind; the other forms list several kinds or name a
// single one.
struct AllPackageKinds {
  friend bool operator==(const AllPackageKinds&, const AllPackageKinds&) = default;
};
using PackageKinds = std::variant<AllPackageKinds, std::vector<PackageKind>, PackageKind>;

// Which updater artifacts packaging produces; build_bundle_settings picks Off.
enum class UpdaterArtifacts { Off, On, OnCompatible };

using ResourceFiles = std::variant<std::vector<std::string>, platform::OrderedMap<std::string>>;

struct FileAssociation {
  std::vector<std::string> extensions{};
  std::optional<std::string> name{};
  std::optional<std::string> description{};
  std::optional<std::string> mimeType{};
  friend bool operator==(const FileAssociation&, const FileAssociation&) = default;
};

// SkipRuntime, the three installer modes with their silent flags (true unless set) and
// FixedRuntime make up the five alternatives of RuntimeInstallMode.
struct SkipRuntime {
  friend bool operator==(const SkipRuntime&, const SkipRuntime&) = default;
};
struct DownloadBootstrapper {
  bool silent = true;
  friend bool operator==(const DownloadBootstrapper&, const DownloadBootstrapper&) = default;
};
struct EmbedBootstrapper {
  bool silent = true;
  friend bool operator==(const EmbedBootstrapper&, const EmbedBootstrapper&) = default;
};
struct OfflineInstaller {
  bool silent = true;
  friend bool operator==(const OfflineInstaller&, const OfflineInstaller&) = default;
};
// A runtime folder shipped beside the program file.
struct FixedRuntime {
  Path path{};
  friend bool operator==(const FixedRuntime&, const FixedRuntime&) = default;
};
using RuntimeInstallMode =
    std::variant<SkipRuntime, DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime>;

// Per-format installer options; build_bundle_settings leaves both the MSI and the NSIS records
// absent.
struct MsiBundleSettings {
  std::optional<std::string> upgradeCode{};
  std::vector<std::string> languages{};
  std::optional<Path> templateFile{};
  friend bool operator==(const MsiBundleSettings&, const MsiBundleSettings&) = default;
};

struct NsisBundleSettings {
  std::optional<Path> installerIcon{};
  std::optional<Path> headerImage{};
  std::vector<std::string> languages{};
  friend bool operator==(const NsisBundleSettings&, const NsisBundleSettings&) = default;
};

// The long form of a custom signing command, with the command and its arguments given apart.
struct SignCommand {
  std::string command{};
  std::vector<std::string> arguments{};
  friend bool operator==(const SignCommand&, const SignCommand&) = default;
};
using CustomSignCommand = std::variant<std::string, SignCommand>;

struct WindowsBundleSettings {
  std::optional<std::string> signingDigest{};
  std::optional<std::string> signingCertificate{};
  std::optional<std::string> timestampServer{};
  bool rfc3161Timestamps = false;
  // A default-constructed record already holds the silent download bootstrapper that
  // build_bundle_settings also sets explicitly.
  RuntimeInstallMode runtimeInstallMode = DownloadBootstrapper{.silent = true};
  bool allowDowngrade = true;
  // The installer's product code; nothing reads it.
  std::optional<std::string> installerProductCode{};
  std::optional<MsiBundleSettings> msi{};
  std::optional<NsisBundleSettings> nsis{};
  std::optional<CustomSignCommand> customSignCommand{};
  friend bool operator==(const WindowsBundleSettings&, const WindowsBundleSettings&) = default;
};

// PathMap runs from a source-tree file to its place in the package; the AppImage, Deb, RPM and
// macOS records each hold one.
struct AppImageBundleSettings {
  bool includeMediaFramework = false;
  PathMap extraFiles{};
  friend bool operator==(const AppImageBundleSettings&, const AppImageBundleSettings&) = default;
};

// Every Debian field except extraFiles is optional, so a default record sets no control field and
// no maintainer script.
struct DebBundleSettings {
  std::optional<std::vector<std::string>> depends{};
  std::optional<std::vector<std::string>> recommends{};
  std::optional<std::vector<std::string>> provides{};
  std::optional<std::vector<std::string>> conflicts{};
  std::optional<std::vector<std::string>> replaces{};
  PathMap extraFiles{};
  std::optional<std::string> section{};
  std::optional<std::string> priority{};
  std::optional<Path> changelog{};
  std::optional<Path> desktopEntryTemplate{};
  std::optional<Path> preinst{};
  std::optional<Path> postinst{};
  std::optional<Path> prerm{};
  std::optional<Path> postrm{};
  friend bool operator==(const DebBundleSettings&, const DebBundleSettings&) = default;
};

// A record whose compression member is absent leaves both kind and level unchosen, while a default
// RpmCompression is Gzip at level 6.
enum class RpmCompressionKind { Gzip, Zstd, Xz, Bzip2, None };
struct RpmCompression {
  RpmCompressionKind kind = RpmCompressionKind::Gzip;
  std::uint32_t level = 6;
  friend bool operator==(const RpmCompression&, const RpmCompression&) = default;
};

struct RpmBundleSettings {
  // "requires" is a keyword of the language.
  std::optional<std::vector<std::string>> requires_{};
  std::optional<std::vector<std::string>> recommends{};
  std::optional<std::vector<std::string>> provides{};
  std::optional<std::vector<std::string>> conflicts{};
  std::optional<std::vector<std::string>> obsoletes{};
  // The release defaults to "1" and the epoch to 0; unlike the optional lists above, both are
  // present even in a default record.
  std::string release = "1";
  std::uint32_t epoch = 0;
  PathMap extraFiles{};
  std::optional<Path> desktopEntryTemplate{};
  std::optional<Path> preScript{};
  std::optional<Path> postScript{};
  std::optional<Path> preunScript{};
  std::optional<Path> postunScript{};
  std::optional<RpmCompression> compression{};
  friend bool operator==(const RpmBundleSettings&, const RpmBundleSettings&) = default;
};

// The three Linux formats side by side; build_bundle_settings moves each one in whole.
struct LinuxBundleSettings {
  AppImageBundleSettings appimage{};
  DebBundleSettings deb{};
  RpmBundleSettings rpm{};
  friend bool operator==(const LinuxBundleSettings&, const LinuxBundleSettings&) = default;
};

// Unsigned coordinates in the disk image window, so a negative offset cannot be expressed.
struct DiskPosition {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const DiskPosition&, const DiskPosition&) = default;
};
struct DiskSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const DiskSize&, const DiskSize&) = default;
};

struct DmgBundleSettings {
  std::optional<Path> backgroundImage{};
  std::optional<DiskPosition> windowPosition{};
  // The default layout is a 660 by 400 window, with the application icon at (180, 170) and the
  // Applications link at (480, 170) on the same row.
  DiskSize windowSize{660, 400};
  DiskPosition appIconPosition{180, 170};
  DiskPosition applicationsLinkPosition{480, 170};
  friend bool operator==(const DmgBundleSettings&, const DmgBundleSettings&) = default;
};

struct MacBundleSettings {
  std::optional<std::vector<std::string>> frameworks{};
  PathMap extraFiles{};
  std::optional<std::string> bundleVersion{};
  std::optional<std::string> bundleName{};
  // Unlike most optional fields here, this one is present by default and holds "10.13"; resetting
  // it makes it absent.
  std::optional<std::string> minimumSystemVersion = "10.13";
  std::optional<std::string> atsExceptionDomain{};
  std::optional<std::string> signingIdentity{};
  // Defaults to true, unlike most flags here, which default to false.
  bool hardenedRuntime = true;
  std::optional<std::string> notarizationProvider{};
  std::optional<std::string> entitlements{};
  std::optional<Path> infoPlistFile{};
  DmgBundleSettings dmg{};
  friend bool operator==(const MacBundleSettings&, const MacBundleSettings&) = default;
};

struct IosBundleSettings {
  std::optional<Path> projectTemplate{};
  std::optional<std::vector<std::string>> frameworks{};
  std::optional<std::string> developmentTeam{};
  std::optional<std::string> bundleVersion{};
  // A plain string that defaults to "14.0", whereas its macOS counterpart is optional.
  std::string minimumSystemVersion = "14.0";
  std::optional<Path> infoPlistFile{};
  friend bool operator==(const IosBundleSettings&, const IosBundleSettings&) = default;
};

struct AndroidBundleSettings {
  // Defaults to 24, the same value build_bundle_settings sets explicitly.
  std::uint32_t minSdkVersion = 24;
  std::optional<std::uint32_t> versionCode{};
  bool incrementVersionCode = false;
  // The build flavour packages are made for; nothing reads it.
  std::optional<std::string> buildFlavor{};
  friend bool operator==(const AndroidBundleSettings&, const AndroidBundleSettings&) = default;
};

// A default record has packaging off with every kind selected; build_bundle_settings turns
// packaging on and keeps all kinds.
struct BundleSettings {
  bool packagingEnabled = false;
  PackageKinds packageKinds = AllPackageKinds{};
  UpdaterArtifacts updaterArtifacts = UpdaterArtifacts::Off;
  std::optional<std::string> publisher{};
  std::optional<std::string> homepage{};
  std::vector<std::string> iconFiles{};
  std::optional<ResourceFiles> resourceFiles{};
  std::optional<std::string> copyright{};
  std::optional<std::string> license{};
  std::optional<Path> licenseFile{};
  std::optional<std::string> category{};
  std::optional<std::vector<FileAssociation>> fileAssociations{};
  std::optional<std::string> shortDescription{};
  std::optional<std::string> longDescription{};
  bool localToolsDirectory = false;
  std::optional<std::vector<std::string>> extraBinaries{};
  WindowsBundleSettings windows{};
  LinuxBundleSettings linux{};
  MacBundleSettings macos{};
  IosBundleSettings ios{};
  AndroidBundleSettings android{};
  friend bool operator==(const BundleSettings&, const BundleSettings&) = default;
};

// The shell's default packaging records. Each makes its extra-file map, when it has one, with keys from
// the calling thread's pair.
RpmBundleSettings default_rpm_settings();
MacBundleSettings default_macos_settings();
IosBundleSettings default_ios_settings();

inline constexpr std::string_view kIconFiles[] = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                  "icons/icon.icns", "icons/icon.ico"};

// The packaging description. Its four extra-file maps take their keys in this order: AppImage, Deb,
// RPM, macOS.
BundleSettings build_bundle_settings();

}  // namespace orvelle::context
