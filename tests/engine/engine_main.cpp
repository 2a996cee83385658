#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Gives each test a home and base-directory folders of its own, made fresh before it starts and removed
// after it, so no test sees another's profile, cookies or files, nor the user's.
class FreshHome : public ::testing::EmptyTestEventListener {
 public:
  explicit FreshHome(std::filesystem::path root) : root_(std::move(root)) {}

  void OnTestStart(const ::testing::TestInfo&) override {
    home_ = root_ / std::to_string(++count_);
    for (const auto& [variable, folder] : kFolders) {
      std::filesystem::create_directories(home_ / folder);
      setenv(variable, (home_ / folder).c_str(), 1);
    }
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  static constexpr std::pair<const char*, const char*> kFolders[] = {
      {"HOME", "home"},
      {"XDG_DATA_HOME", "home/.local/share"},
      {"XDG_CACHE_HOME", "home/.cache"},
      {"XDG_CONFIG_HOME", "home/.config"},
      {"XDG_STATE_HOME", "home/.local/state"},
  };
  std::filesystem::path root_;
  std::filesystem::path home_;
  int count_ = 0;
};

}  // namespace

// Every engine test runs in a home of its own, without the user's session bus and theme (the runtime folder
// is the run's own, with no bus in it), and with GLib criticals fatal.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string folder = (std::filesystem::temp_directory_path() / "orvelle-engine-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 2;
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("GTK_THEME");
  // The file chooser keeps its settings, and would reach for a session bus to store them.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("GDK_BACKEND", "x11", 1);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHome{folder});
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FATAL_MASK));
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
