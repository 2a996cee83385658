// The theme a window reports when no window setting chooses one: the desktop's, read by a child process
// (GTK reads its theme's environment once, when it starts) with the theme variable it is given and a
// stand-in settings portal on a private session bus.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.hpp"
#include "test_time.hpp"

namespace orvelle::shell::testing {
namespace {

// A child process whose standard output is read line by line while the main loop runs.
class Child {
 public:
  // Environment entries without a value are taken away.
  Child(std::vector<std::string> arguments, const std::map<std::string, std::optional<std::string>>& environment,
        GSubprocessFlags more = G_SUBPROCESS_FLAGS_NONE) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | more));
    for (const auto& [name, value] : environment) {
      if (value) {
        g_subprocess_launcher_setenv(launcher, name.c_str(), value->c_str(), TRUE);
      } else {
        g_subprocess_launcher_unsetenv(launcher, name.c_str());
      }
    }
    std::vector<const char*> argv;
    for (const auto& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* failure = nullptr;
    process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &failure);
    g_object_unref(launcher);
    if (!process_) {
      ADD_FAILURE() << "cannot start " << arguments[0] << ": " << failure->message;
      g_error_free(failure);
      return;
    }
    lines_ = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
  }
  ~Child() {
    if (!process_) return;
    g_output_stream_close(g_subprocess_get_stdin_pipe(process_), nullptr, nullptr);
    // A child that does not end once its input has closed is stopped.
    bool ended = false;
    g_subprocess_wait_async(process_, nullptr, +[](GObject*, GAsyncResult*, gpointer flag) {
      *static_cast<bool*>(flag) = true;
    }, &ended);
    if (!spin_until([&] { return ended; }, 10s)) g_subprocess_force_exit(process_);
    spin_until([&] { return ended; });
    g_object_unref(lines_);
    g_object_unref(process_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Ends the child at once, for one that does not end when its input closes.
  void stop() {
    if (process_) g_subprocess_force_exit(process_);
  }
  void send(std::string_view line) {
    const std::string text = std::string{line} + "\n";
    g_output_stream_write_all(g_subprocess_get_stdin_pipe(process_), text.data(), text.size(), nullptr, nullptr, nullptr);
  }
  // The next line of output; empty once the output has ended or after `bound`.
  std::string next_line(std::chrono::milliseconds bound = 20s) {
    if (!process_) return {};
    struct Read {
      bool done = false;
      std::string line;
    } read;
    g_data_input_stream_read_line_async(lines_, G_PRIORITY_DEFAULT, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
      auto* r = static_cast<Read*>(data);
      char* text = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
      if (text) r->line = text;
      g_free(text);
      r->done = true;
    }, &read);
    EXPECT_TRUE(spin_until([&] { return read.done; }, bound)) << "no line from the child";
    // The read still owns `read` when it has not finished: the child is stopped, which ends the read.
    if (!read.done) {
      g_subprocess_force_exit(process_);
      spin_until([&] { return read.done; });
    }
    return read.line;
  }

 private:
  GSubprocess* process_ = nullptr;
  GDataInputStream* lines_ = nullptr;
};

// The bound of a child's start: it starts the shell, and the web engine's processes with it.
constexpr std::chrono::milliseconds kStartUp = 60s;

// A folder for the child's runtime files in which no session bus socket lies.
std::string empty_runtime_folder() {
  std::string folder = (std::filesystem::temp_directory_path() / "orvelle-runtime-XXXXXX").string();
  EXPECT_NE(mkdtemp(folder.data()), nullptr);
  return folder;
}

// Asks the probe until it reports `expected`, for at most `bound`: a change of the desktop's setting reaches
// the page a few round trips after it reaches the shell.
void expect_report(Child& probe, const std::string& expected, std::chrono::milliseconds bound = 10s) {
  const auto stretched = orvelle::testing::scaled(bound);
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + stretched;
  std::string line;
  do {
    probe.send("report");
    line = probe.next_line();
  } while (line != expected && !line.empty() && std::chrono::steady_clock::now() < until);
  orvelle::testing::note_wait(std::chrono::steady_clock::now() - start, stretched);
  EXPECT_EQ(line, expected);
}

TEST(Theme, ReportsWhatGtkThemeAndTheWindowSettingMakeTheWindowShow) {
  const std::string runtime = empty_runtime_folder();
  struct Case {
    std::optional<std::string> gtkTheme;
    std::optional<std::string> setting;
    std::string report;
  };
  const Case cases[] = {
      {"Adwaita:dark", std::nullopt, "theme=dark media=dark"},
      {"Adwaita", std::nullopt, "theme=light media=light"},
      {std::nullopt, std::nullopt, "theme=light media=light"},
      {std::nullopt, "--theme=dark", "theme=dark media=dark"},
      // The variable's dark variant wins over the window's choice, and the report says so.
      {"Adwaita:dark", "--theme=light", "theme=dark media=dark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gtkTheme.value_or("(no GTK_THEME)") + " " + c.setting.value_or("(no setting)"));
    std::vector<std::string> arguments{ORVELLE_THEME_PROBE};
    if (c.setting) arguments.push_back(*c.setting);
    Child probe{arguments, {{"GTK_THEME", c.gtkTheme}, {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                            {"XDG_RUNTIME_DIR", runtime}}};
    ASSERT_EQ(probe.next_line(kStartUp), "ready");
    expect_report(probe, c.report);
  }
  std::filesystem::remove_all(runtime);
}

// A private session bus with a stand-in for the desktop's settings portal on it.
class PortalStandIn {
 public:
  explicit PortalStandIn(std::uint32_t colorScheme) : colorScheme_(colorScheme) {
    folder_ = empty_runtime_folder();
    const std::string config = folder_ + "/bus.conf";
    std::ofstream{config} << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=)"
                          << folder_ << R"(</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>)";
    daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                             "--print-address=1"},
                    std::map<std::string, std::optional<std::string>>{}, G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    address_ = daemon_->next_line();
    GError* failure = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    if (!bus_) {
      ADD_FAILURE() << "private bus at '" << address_ << "': " << failure->message;
      g_error_free(failure);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(R"(<node><interface name="org.freedesktop.portal.Settings">
      <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
      <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal></interface></node>)", nullptr);
    static const GDBusInterfaceVTable kTable{&PortalStandIn::on_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                      &kTable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4U),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(owned, nullptr) << "the portal's name";
    if (owned) g_variant_unref(owned);
  }
  ~PortalStandIn() {
    if (bus_) {
      g_dbus_connection_unregister_object(bus_, registration_);
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    daemon_->stop();
    daemon_.reset();
    std::filesystem::remove_all(folder_);
  }
  PortalStandIn(const PortalStandIn&) = delete;
  PortalStandIn& operator=(const PortalStandIn&) = delete;

  const std::string& address() const noexcept { return address_; }
  const std::string& folder() const noexcept { return folder_; }
  void change(std::uint32_t colorScheme) {
    colorScheme_ = colorScheme;
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                  "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(colorScheme)),
                                  nullptr);
  }

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer self) {
    const char* space = nullptr;
    const char* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &space, &key);
    if (std::string_view{space} != "org.freedesktop.appearance" || std::string_view{key} != "color-scheme") {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such key");
      return;
    }
    // As older portals answer: the value wrapped in one variant more than the interface says.
    const auto scheme = static_cast<PortalStandIn*>(self)->colorScheme_;
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
  }

  std::uint32_t colorScheme_;
  std::string folder_;
  std::optional<Child> daemon_;
  std::string address_;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
};

TEST(Theme, FollowsTheDesktopsColourSchemeFromTheSettingsPortal) {
  PortalStandIn portal{1};
  ASSERT_FALSE(portal.address().empty());
  Child probe{{ORVELLE_THEME_PROBE}, {{"GTK_THEME", std::nullopt}, {"DBUS_SESSION_BUS_ADDRESS", portal.address()},
                                      {"XDG_RUNTIME_DIR", portal.folder()}}};
  ASSERT_EQ(probe.next_line(kStartUp), "ready");
  expect_report(probe, "theme=dark media=dark");
  portal.change(2);
  expect_report(probe, "theme=light media=light");
  portal.change(1);
  expect_report(probe, "theme=dark media=dark");
  // No preference: GTK's own setting again.
  portal.change(0);
  expect_report(probe, "theme=light media=light");
}

TEST(Theme, AWindowThatChoosesItsThemeIgnoresThePortal) {
  PortalStandIn portal{1};
  ASSERT_FALSE(portal.address().empty());
  Child probe{{ORVELLE_THEME_PROBE, "--theme=light"},
              {{"GTK_THEME", std::nullopt}, {"DBUS_SESSION_BUS_ADDRESS", portal.address()},
               {"XDG_RUNTIME_DIR", portal.folder()}}};
  ASSERT_EQ(probe.next_line(kStartUp), "ready");
  // A round trip to the portal has had its time: the probe's bus is the test's.
  probe.send("report");
  EXPECT_EQ(probe.next_line(), "theme=light media=light");
  portal.change(1);
  expect_report(probe, "theme=light media=light");
}

}  // namespace
}  // namespace orvelle::shell::testing
