/*
 * Checks the path command group through GroupsFixture. Each case sends a command such as
 * "path|normalize" with JSON arguments and compares the answer with a JSON value or a failure
 * text. user_environment supplies the variables, the user-dirs file, the working directory, the
 * program file and the identifier. Answers such as "/work/b" or "/xdg/data/io.example.app"
 * therefore follow from that fixed setup and not from the machine running the tests. The last two
 * tests call paths::base_directory and paths::locate directly. They pin the numbering 1 to 23 of
 * the base directories and the error texts given when HOME or the identifier is unknown.
 */
#include <map>

#include "groups_fixture.hpp"
#include "shell/core/state/base_paths.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

// A user with a home, a data folder of their own, a relative (so ignored) config variable, a user-directory
// list with two entries, no runtime directory, and the program in /opt/app/bin.
paths::Environment user_environment() {
  // std::less<> makes the map transparent, so find can look up the string_view name without
  // building a std::string.
  const std::map<std::string, std::string, std::less<>> variables{
      {"HOME", "/home/u"}, {"XDG_DATA_HOME", "/xdg/data/"}, {"XDG_CONFIG_HOME", "relative/config"}};
  paths::Environment env;
  // The map is captured by value because the lambda outlives this function in the returned
  // Environment; a reference capture would dangle.
  env.variable = [variables](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  // Only the user-dirs file under /home/u/.config answers, which fits the relative XDG_CONFIG_HOME
  // being passed over. The tests expect $HOME in the download entry to expand to /home/u/Downloads
  // and the indented music line to still count. The relative video entry and the absent document
  // entry are both reported as not set up.
  env.read_file = [](const std::string& path) -> std::optional<std::string> {
    if (path != "/home/u/.config/user-dirs.dirs") return std::nullopt;
    return "# written by the desktop\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n  XDG_MUSIC_DIR=\"/srv/music\"\n"
           "XDG_VIDEOS_DIR=\"relative\"\n";
  };
  // path|resolve starts from this directory. For example, ["a","../b"] goes to /work/a and then
  // /work/b.
  env.working_directory = [] { return std::optional<std::string>{"/work"}; };
  // The executable base directory is the parent of this file, /opt/app/bin.
  env.program_file = "/opt/app/bin/shell";
  // The app* base directories end in this identifier, for example appCache gives
  // /home/u/.cache/io.example.app.
  env.identifier = "io.example.app";
  return env;
}

struct PathGroup : GroupsFixture {
  // The first braced group holds product name, version and identifier; the second is the fake
  // environment.
  PathGroup() : GroupsFixture({{"Orvelle Retail", "0.1.0", "io.example.app"}, user_environment()}) {}
};

// The cases pin several rules. Normalize keeps a trailing slash, turns "" into ".", drops ".." at
// the root and keeps leading ".." on relative paths. Join skips empty parts and treats "/b" as a
// plain part. Resolve restarts at an absolute part and drops the trailing slash. Dirname fails on
// a single component. Basename strips ext only when a name remains.
TEST_F(PathGroup, StringOperations) {
  expect_answers(*this, {
      {"path|normalize", {{"path", "/a/./b/../c"}}, json("/a/c")},
      {"path|normalize", {{"path", ""}}, json(".")},
      {"path|normalize", {{"path", "a/../.."}}, json("..")},
      {"path|normalize", {{"path", "../../x/../y"}}, json("../../y")},
      {"path|normalize", {{"path", "/../a"}}, json("/a")},
      {"path|normalize", {{"path", "a//b/"}}, json("a/b/")},
      {"path|normalize", {{"path", "./"}}, json("./")},
      {"path|normalize", {{"path", "//"}}, json("/")},
      {"path|join", {{"paths", {"a", "", "b/", "../c"}}}, json("a/c")},
      {"path|join", {{"paths", {"a", "/b"}}}, json("a/b")},
      {"path|join", {{"paths", json::array()}}, json(".")},
      {"path|resolve", {{"paths", {"a", "../b"}}}, json("/work/b")},
      {"path|resolve", {{"paths", {"a", "/b", "c/"}}}, json("/b/c")},
      {"path|resolve", {{"paths", json::array()}}, json("/work")},
      {"path|resolve", {{"paths", {"../../.."}}}, json("/")},
      {"path|dirname", {{"path", "/a/b"}}, json("/a")},
      {"path|dirname", {{"path", "/a/b//"}}, json("/a")},
      {"path|dirname", {{"path", "a//b"}}, json("a")},
      {"path|dirname", {{"path", "/a"}}, json("/")},
      {"path|dirname", {{"path", "a"}}, failure("the path \"a\" has no parent directory")},
      {"path|dirname", {{"path", "/"}}, failure("the path \"/\" has no parent directory")},
      {"path|dirname", {{"path", ""}}, failure("the path \"\" has no parent directory")},
      {"path|basename", {{"path", "/a/b.txt"}}, json("b.txt")},
      {"path|basename", {{"path", "/a/b/"}}, json("b")},
      {"path|basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, json("b")},
      {"path|basename", {{"path", "/a/.txt"}, {"ext", ".txt"}}, json(".txt")},
      {"path|basename", {{"path", "/a/b.txt"}, {"ext", ".md"}}, json("b.txt")},
      {"path|basename", {{"path", "//"}}, failure("the path \"//\" has no file name")},
      {"path|basename", {{"path", "a"}, {"ext", 3}}, failure("the argument ext must be a string")},
      {"path|extname", {{"path", "a/b.tar.gz"}}, json("gz")},
      {"path|extname", {{"path", "/a.d/b"}}, failure("the path \"/a.d/b\" has no extension")},
      {"path|extname", {{"path", ".bashrc"}}, failure("the path \".bashrc\" has no extension")},
      {"path|extname", {{"path", "a."}}, failure("the path \"a.\" has no extension")},
      {"path|extname", {{"path", "/"}}, failure("the path \"/\" has no extension")},
      {"path|is_absolute", {{"path", "/x"}}, json(true)},
      {"path|is_absolute", {{"path", "x/y"}}, json(false)},
      {"path|is_absolute", {{"path", ""}}, json(false)},
  });
}

// "Missing" covers an absent key, a JSON null and non-object arguments such as an array. A NUL
// byte inside a path or paths entry is refused.
TEST_F(PathGroup, BadArguments) {
  expect_answers(*this, {
      {"path|normalize", json::object(), failure("the argument path is missing")},
      {"path|normalize", {{"path", nullptr}}, failure("the argument path is missing")},
      {"path|dirname", json::array({"a"}), failure("the argument path is missing")},
      {"path|basename", {{"path", 7}}, failure("the argument path must be a string")},
      {"path|is_absolute", {{"path", std::string("/a\0b", 4)}},
       failure("the argument path must not hold a NUL character")},
      {"path|join", {{"paths", "a"}}, failure("the argument paths must be a list of strings")},
      {"path|join", {{"paths", {"a", 1}}}, failure("the argument paths must be a list of strings")},
      {"path|resolve", json::object(), failure("the argument paths is missing")},
      {"path|resolve", {{"paths", {std::string("a\0", 2)}}}, failure("the argument paths must not hold a NUL character")},
  });
}

// 21 is the number of appData, its place in the name list. An extra path is normalized under the
// base, so "cfg/../prefs.json" lands directly in appConfig, while an absolute one is refused.
// Names are case-sensitive ("Home" fails), and -1 gets a type error rather than a lookup failure.
TEST_F(PathGroup, ResolvesBaseDirectoriesByNumberOrName) {
  expect_answers(*this, {
      {"path|resolve_directory", {{"directory", "appData"}}, json("/xdg/data/io.example.app")},
      {"path|resolve_directory", {{"directory", 21}}, json("/xdg/data/io.example.app")},
      {"path|resolve_directory", {{"directory", "config"}}, json("/home/u/.config")},
      {"path|resolve_directory", {{"directory", "appCache"}}, json("/home/u/.cache/io.example.app")},
      {"path|resolve_directory", {{"directory", "appLog"}}, json("/home/u/.local/state/io.example.app/logs")},
      {"path|resolve_directory", {{"directory", "font"}}, json("/xdg/data/fonts")},
      {"path|resolve_directory", {{"directory", "download"}}, json("/home/u/Downloads")},
      {"path|resolve_directory", {{"directory", "music"}}, json("/srv/music")},
      {"path|resolve_directory", {{"directory", "desktop"}}, json("/home/u/Desktop")},
      {"path|resolve_directory", {{"directory", "temp"}}, json("/tmp")},
      {"path|resolve_directory", {{"directory", "executable"}}, json("/opt/app/bin")},
      {"path|resolve_directory", {{"directory", "video"}},
       failure("the video directory is not set up for this user")},
      {"path|resolve_directory", {{"directory", "document"}},
       failure("the document directory is not set up for this user")},
      {"path|resolve_directory", {{"directory", "runtime"}},
       failure("the runtime directory is not known: XDG_RUNTIME_DIR is not set")},
      {"path|resolve_directory", {{"directory", "appConfig"}, {"path", "cfg/../prefs.json"}},
       json("/home/u/.config/io.example.app/prefs.json")},
      {"path|resolve_directory", {{"directory", "home"}, {"path", ""}}, json("/home/u")},
      {"path|resolve_directory", {{"directory", "home"}, {"path", "/etc/passwd"}},
       failure("the argument path must be a relative path")},
      {"path|resolve_directory", {{"directory", "home"}, {"path", 1}}, failure("the argument path must be a string")},
      {"path|resolve_directory", {{"directory", 0}}, failure("there is no base directory 0")},
      {"path|resolve_directory", {{"directory", 24}}, failure("there is no base directory 24")},
      {"path|resolve_directory", {{"directory", "Home"}}, failure("there is no base directory \"Home\"")},
      {"path|resolve_directory", {{"directory", -1}},
       failure("the argument directory must be the number or the name of a base directory")},
      {"path|resolve_directory", json::object(), failure("the argument directory is missing")},
  });
}

TEST(BaseDirectories, HaveTheirNumbersAndNames) {
  // The array order is the numbering: entry i has number i+1.
  constexpr std::string_view kNames[] = {
      "home",     "cache",    "config",   "data",     "localData", "state",      "runtime",  "temp",
      "desktop",  "document", "download", "music",    "picture",   "public",     "template", "video",
      "font",     "executable", "appCache", "appConfig", "appData", "appLocalData", "appLog",
  };
  // The name table and this list must both hold 23 entries, so adding a directory on one side only
  // fails here.
  ASSERT_EQ(paths::base_directory_names().size(), std::size(kNames));
  // Numbering starts at 1; 0 and 24, the neighbours of the range, are checked below to have no
  // directory.
  for (std::uint64_t number = 1; number <= std::size(kNames); ++number) {
    const std::string_view name = kNames[number - 1];
    const auto directory = paths::base_directory(number);
    ASSERT_TRUE(directory.has_value()) << number;
    EXPECT_EQ(static_cast<std::uint64_t>(*directory), number) << name;
    // Lookup by name and by number must give the same enum value.
    EXPECT_EQ(paths::base_directory(name), directory) << name;
    EXPECT_EQ(paths::base_directory_names()[number - 1].name, name) << number;
  }
  EXPECT_EQ(paths::base_directory(std::uint64_t{0}), std::nullopt);
  EXPECT_EQ(paths::base_directory(std::uint64_t{24}), std::nullopt);
  EXPECT_EQ(paths::base_directory("Home"), std::nullopt);
}

TEST(BaseDirectories, WithoutAHomeOrAnIdentifierSayWhy) {
  // error_of folds a success into "found ..." so an unexpected success shows up as a mismatched
  // text rather than a crash on error().
  const auto error_of = [](paths::BaseDirectory directory, const paths::Environment& env) {
    const auto located = paths::locate(directory, env);
    return located ? "found " + *located : located.error();
  };
  paths::Environment env;
  // A default-built Environment has no HOME, and Cache reports that as its reason.
  EXPECT_EQ(error_of(paths::BaseDirectory::Cache, env), "the home directory is not known: HOME is not set");
  // Supplying HOME alone lets the check move on, so the remaining failures name the still-missing
  // identifier and program file.
  env.variable = [](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return "/h";
    return std::nullopt;
  };
  EXPECT_EQ(error_of(paths::BaseDirectory::AppData, env), "the application identifier is not known");
  EXPECT_EQ(error_of(paths::BaseDirectory::Executable, env), "the executable directory is not known");
}

}  // namespace
}  // namespace orvelle::shell::testing
