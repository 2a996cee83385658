/*
 * Tests parts of the shell core that need no window. It covers drawing and matching invoke keys,
 * the startup script handed to the web process extension, the debug and text forms of ShellError,
 * and how a window's address is resolved. It also checks that run_plan refuses any thread except
 * the main one and that program_file finds this test binary.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "shell/core/run/run.hpp"
#include "shell/core/run/shell_error.hpp"
#include "shell/core/bridge/startup_script.hpp"
#include "shell/core/run/window_plan.hpp"

namespace orvelle::shell {
namespace {

// Eight draws must all differ. Each key is 32 lowercase hex digits, which is 128 bits.
TEST(InvokeKey, HasAtLeast128BitsAsHexAndDiffersPerDraw) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const auto key = InvokeKey::draw();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->text().size(), 32U);
    EXPECT_EQ(key->text().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(key->matches(key->text()));
    seen.insert(key->text());
  }
  EXPECT_EQ(seen.size(), 8U);
  const auto key = InvokeKey::from_bytes({0xab});
  // from_bytes fills short input with zero bytes up to the full length, which show as trailing
  // zeros in the text.
  EXPECT_EQ(key.text(), "ab000000000000000000000000000000");
  // matches needs the exact text, so it refuses text that is one digit short, one digit off, or in
  // uppercase hex.
  EXPECT_FALSE(key.matches("ab00000000000000000000000000000"));
  EXPECT_FALSE(key.matches("ab000000000000000000000000000001"));
  EXPECT_FALSE(key.matches("AB000000000000000000000000000000"));
}

TEST(StartupScript, IsAFunctionOfTheNativesThatCarriesTheKeyTheBridgeAndFreezesOnlyWhenAsked) {
  const auto key = InvokeKey::from_bytes({0x12, 0x34});
  const std::string plain = startup_script(key.text(), {});
  // The default options leave the prototype unfrozen, and the designated initialiser sets only
  // freezePrototype.
  const std::string frozen = startup_script(key.text(), {.freezePrototype = true});
  constexpr std::string_view kStart = "(function (post, subscribe) {\n  'use strict';\n";
  constexpr std::string_view kFreeze = "  Object.freeze(Object.prototype);\n";
  EXPECT_TRUE(plain.starts_with(kStart)) << plain;
  EXPECT_TRUE(plain.ends_with("})\n")) << "a function expression, which the extension calls";
  EXPECT_EQ(plain.find("Object.freeze(Object.prototype)"), std::string::npos);
  // Freezing inserts exactly one line right after the opening, so the rest of the frozen script is
  // identical to the plain one.
  EXPECT_EQ(frozen, std::string{kStart} + std::string{kFreeze} + plain.substr(kStart.size()))
      << "the prototype is frozen before anything else runs";
  // Every fragment must appear: the quoted key, the bridge's global name, the drag-region selector
  // and the window commands it posts, the property guards, the frozen API object and the event
  // commands.
  for (const std::string_view part :
       {"'12340000000000000000000000000000'", "'__SHELL_BRIDGE__'",
        "[data-shell-drag-region]", "'plugin:window|start_dragging'", "'plugin:window|internal_toggle_maximize'",
        "event.detail === 2", "writable: false", "configurable: false", "freeze({ invoke: invoke, listen: listen })",
        "'plugin:__CHANNEL__|fetch'", "'plugin:event|listen'",
        "'plugin:event|unlisten'"}) {
    EXPECT_NE(plain.find(part), std::string::npos) << part;
  }
  // A '@' left in the script would mean a template marker had not been substituted.
  EXPECT_EQ(plain.find('@'), std::string::npos) << "every marker is replaced";
  EXPECT_EQ(plain.find("__orvelle"), std::string::npos) << "the natives come as arguments, from no global";
  // The builtins are taken before any page script can replace them, and never looked up again later.
  const auto invokeAt = plain.find("var invoke");
  for (const std::string_view builtin :
       {"JSON.stringify", "Promise.prototype.then", "Reflect.apply", "Object.create"}) {
    const auto at = plain.find(builtin);
    ASSERT_NE(at, std::string::npos) << builtin;
    EXPECT_LT(at, invokeAt) << builtin;
    EXPECT_EQ(plain.find(builtin, at + 1), std::string::npos) << builtin;
  }
}

TEST(ShellError, RendersDebugFormsAndTexts) {
  // debug_string prints each field like a struct literal with escaped strings. error_text quotes
  // and escapes labels and the display, leaves paths unquoted, and keeps a message's newline as a
  // real newline.
  const std::pair<ShellError, std::pair<std::string_view, std::string_view>> cases[] = {
      {error::NotMainThread{}, {"NotMainThread", "the event loop must run on the main thread"}},
      {error::DisplayUnavailable{":9"},
       {R"(DisplayUnavailable { display: ":9" })", R"(cannot open the display ":9")"}},
      {error::WebEngineUnloadable{"libx.so.0: cannot open shared object file"},
       {R"(WebEngineUnloadable { message: "libx.so.0: cannot open shared object file" })",
        "the web engine cannot be loaded: libx.so.0: cannot open shared object file"}},
      {error::WebEngineFileMissing{"/e/WebProcess"},
       {R"(WebEngineFileMissing { path: "/e/WebProcess" })", "the web engine's file /e/WebProcess is missing"}},
      {error::WebExtensionMissing{"/x/lib"},
       {R"(WebExtensionMissing { path: "/x/lib" })", "the web process extension of the shell is missing at /x/lib"}},
      {error::DataAddress{"main"},
       {R"(DataAddress { label: "main" })",
        R"(the address of window "main" has the scheme "data", which is refused)"}},
      {error::DuplicateWindowLabel{"a\"b"},
       {R"(DuplicateWindowLabel { label: "a\"b" })", R"(a window labelled "a\"b" already exists)"}},
      {error::ParentWindowMissing{"child", "p"},
       {R"(ParentWindowMissing { label: "child", parent: "p" })", R"(the parent "p" of window "child" does not exist)"}},
      {error::ProfileFolder{"/d", "no\nway"},
       {R"(ProfileFolder { path: "/d", message: "no\nway" })", "cannot create the profile folder /d: no\nway"}},
  };
  for (const auto& [e, forms] : cases) {
    EXPECT_EQ(debug_string(e), forms.first);
    EXPECT_EQ(error_text(e), forms.second);
  }
}

TEST(WindowAddress, ResolvesByKindAndRefusesData) {
  struct Case {
    AddressKind kind;
    std::string_view text;
    std::optional<std::string_view> frontend;
    std::expected<std::string, ShellError> expected;
  };
  const Case cases[] = {
      {AddressKind::External, "https://dashboard.example/", {}, "https://dashboard.example/"},
      {AddressKind::ApplicationPath, "index.html", {}, "trevane://localhost/"},
      {AddressKind::ApplicationPath, "settings/page.html", {}, "trevane://localhost/settings/page.html"},
      {AddressKind::ApplicationPath, "/a\\b.html", {}, "trevane://localhost/a/b.html"},
      {AddressKind::ApplicationPath, "index.html", "http://localhost:5173", "http://localhost:5173"},
      {AddressKind::ApplicationPath, "x.html", "http://localhost:5173", "http://localhost:5173/x.html"},
      {AddressKind::CustomScheme, "myapp://open/thing", {}, "myapp://open/thing"},
      {AddressKind::CustomScheme, "data:text/html,<p>hi</p>", {}, std::unexpected(error::DataAddress{"w"})},
      {AddressKind::CustomScheme, "DATA:text/html,x", {}, std::unexpected(error::DataAddress{"w"})},
      {AddressKind::ApplicationPath, "data:x", {}, "trevane://localhost/data:x"},
  };
  for (const auto& c : cases) {
    const auto got = resolve_window_address("w", c.kind, c.text, c.frontend);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, *c.expected) << c.text;
    } else {
      // ShellError has no equality in this test, so the two errors are compared through their
      // debug forms.
      EXPECT_EQ(debug_string(got.error()), debug_string(c.expected.error())) << c.text;
    }
  }
}

TEST(Run, RefusesAnyThreadButTheMainOne) {
  EXPECT_TRUE(on_main_thread());
  std::optional<std::expected<void, ShellError>> result;
  // Called off the main thread, run_plan must fail with NotMainThread. The result is read only
  // after join.
  std::thread other{[&] { result = run_plan(Builder::with_defaults(), RunPlan{}); }};
  other.join();
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->has_value());
  EXPECT_EQ(debug_string(result->error()), "NotMainThread");
}

TEST(Run, KnowsItsProgramFile) {
  const auto self = program_file();
  ASSERT_TRUE(self.has_value());
  EXPECT_TRUE(self->is_absolute());
  // The binary's file name comes back as an absolute path.
  EXPECT_EQ(self->filename(), "shell_core_tests");
}

}  // namespace
}  // namespace orvelle::shell
