#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <string>
#include <string_view>

#ifdef __SANITIZE_ADDRESS__
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstring>

// The allocator's queries of the sanitizer runtime, which GCC ships without their header.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace {

#ifdef __SANITIZE_ADDRESS__
// GLib leaks the first block of its quark table on purpose once the table grows past it (lookups read the
// table without a lock), and a process that shows GTK's file chooser or print dialog makes that many quarks.
// GLib's constructor allocates the block, so the leak report's stack names nothing but g_malloc and no
// suppression can tell it from any other: it is found while GLib's own variable still points to it, by
// its size and its first entries, and left out of the leak check.
void ignore_glib_quark_block() {
  constexpr std::size_t kFirstBlockBytes = 2048 * sizeof(char*);
  dl_iterate_phdr(
      +[](dl_phdr_info* library, std::size_t, void*) -> int {
        if (!library->dlpi_name || !std::strstr(library->dlpi_name, "/libglib-2.0.so")) return 0;
        for (int i = 0; i < library->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = library->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0) continue;
          const std::uintptr_t start = (library->dlpi_addr + segment.p_vaddr + alignof(void*) - 1) & ~(alignof(void*) - 1);
          const std::uintptr_t end = library->dlpi_addr + segment.p_vaddr + segment.p_memsz;
          for (std::uintptr_t at = start; at + sizeof(void*) <= end; at += sizeof(void*)) {
            const void* block = *reinterpret_cast<const void* const*>(at);
            if (!__sanitizer_get_ownership(block) || __sanitizer_get_allocated_size(block) != kFirstBlockBytes) continue;
            const auto* strings = static_cast<const char* const*>(block);
            if (strings[0] == nullptr && strings[1] == g_quark_to_string(1) && strings[2] == g_quark_to_string(2)) {
              __lsan_ignore_object(block);
              return 1;
            }
          }
        }
        return 1;
      },
      nullptr);
}
#endif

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

// GTK 3's file chooser arms a callback 200 ms after its name is set and does not cancel it when it is
// destroyed; a save dialog that a test answers at once is destroyed sooner, and the callback then asks the
// file list it no longer has for its selection. These criticals, its guards' only effect, are not fatal.
gboolean fatal_unless_known_gtk_noise(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
  static constexpr std::string_view kKnown[] = {
      "gtk_tree_view_get_selection: assertion 'GTK_IS_TREE_VIEW (tree_view)' failed",
      "gtk_tree_view_get_model: assertion 'GTK_IS_TREE_VIEW (tree_view)' failed",
      "gtk_tree_selection_unselect_all: assertion 'GTK_IS_TREE_SELECTION (selection)' failed",
      "gtk_tree_selection_get_mode: assertion 'GTK_IS_TREE_SELECTION (selection)' failed",
      "gtk_tree_selection_get_selected: assertion 'GTK_IS_TREE_SELECTION (selection)' failed",
  };
  return g_strcmp0(domain, "Gtk") != 0 || std::ranges::find(kKnown, std::string_view{message}) == std::end(kKnown);
}

}  // namespace

// Every engine test runs in a home of its own, without the user's session bus and theme (the runtime folder
// is the run's own, with no bus in it), and with GLib criticals fatal.
int main(int argc, char** argv) {
#ifdef __SANITIZE_ADDRESS__
  ignore_glib_quark_block();
#endif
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
  g_test_log_set_fatal_handler(fatal_unless_known_gtk_noise, nullptr);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
