#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Every engine test runs with a profile and a home folder of its own under a fresh folder, so no test sees
// another's cookies or the user's, nor writes into the user's files, and with GLib criticals fatal.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string folder = (std::filesystem::temp_directory_path() / "orvelle-engine-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 2;
  std::filesystem::create_directory(folder + "/home");
  setenv("HOME", (folder + "/home").c_str(), 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // The file chooser keeps its settings, and would reach for a session bus to store them.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("GDK_BACKEND", "x11", 1);
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FATAL_MASK));
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
