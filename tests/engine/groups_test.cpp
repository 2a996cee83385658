// What a page of the shell's own origin in window "main" gets from each command group, and the native
// widgets that the menu group shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "harness.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

const std::map<std::string, std::string> kOwnPages{{"index.html", "<!doctype html><title>own</title>own page"}};

// Both helpers build the shape that invoke returns: a state of "rejected" with an error text, or
// "resolved" with a value.
json rejected(std::string_view text) { return {{"state", "rejected"}, {"error", text}}; }
json resolved(json value) { return {{"state", "resolved"}, {"value", std::move(value)}}; }

// One bridge call together with the exact answer the test expects, compared as whole JSON.
struct Call {
  std::string command;
  json args;
  json expected;
};

// EXPECT rather than ASSERT, so each call runs even after an earlier one fails, and the message
// names the command and arguments that went wrong.
void expect_calls(WebKitWebView* view, const std::vector<Call>& calls) {
  for (const auto& c : calls) EXPECT_EQ(invoke(view, c.command, c.args), c.expected) << c.command << " " << c.args;
}

// Runs `body` with the local page loaded in window "main".
void with_local_main(const std::function<void(RunningApp&, WebKitWebView*)>& body) {
  // The access recorder is needed to build the plan, but the body never reads it.
  RecordingAccess access;
  // The own-origin page is loaded in window "main" before the body runs, so the body can call the
  // bridge at once.
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    body(app, view);
  }));
}

// Listens in the page; every event lands in window.got[event].
void listen_in_page(WebKitWebView* view, const std::string& event) {
  // Calling this again for the same event replaces its got array. The earlier listener keeps
  // pushing into the old array, which is no longer read. Returning typeof checks that listen
  // resolved to an unlisten function.
  EXPECT_EQ(js(view, R"js(
    window.got = window.got || {};
    window.got[args.event] = [];
    window.stop = window.stop || {};
    window.stop[args.event] = await window.__SHELL_BRIDGE__.listen(args.event, (e) => window.got[args.event].push(e));
    return typeof window.stop[args.event];)js",
               {{"event", event}}),
            json("function"));
}

// Returns the events the page has recorded for that name, in the order it received them.
json got(WebKitWebView* view, const std::string& event) {
  return js(view, "return window.got[args.event];", {{"event", event}});
}

// Waits until the page has received `count` events of that name.
json wait_for_events(WebKitWebView* view, const std::string& event, std::size_t count) {
  json events;
  EXPECT_TRUE(spin_until([&] {
    events = got(view, event);
    return events.size() >= count;
  })) << event << ": " << events;
  return events;
}

// XDG_DATA_HOME is the test's own folder, set fresh before each test starts, so appData resolves
// inside it under the product identifier.
TEST(Groups, PathAnswersThePage) {
  const std::string data = std::getenv("XDG_DATA_HOME");
  const std::string cwd = std::filesystem::current_path().string();
  with_local_main([&](RunningApp&, WebKitWebView* view) {
    // Join resolves ".." lexically: "a", "b/", "../c.txt" gives "a/c.txt". Resolve starts from the
    // working directory, so "a", "../b" gives cwd + "/b".
    expect_calls(view, {
        {"plugin:path|resolve_directory", {{"directory", "appData"}, {"path", "logs/today.txt"}},
         resolved(data + "/" + std::string{context::kProductLiterals.identifier} + "/logs/today.txt")},
        {"plugin:path|resolve_directory", {{"directory", 4}}, resolved(data)},
        {"plugin:path|resolve_directory", {{"directory", "nowhere"}}, rejected("there is no base directory \"nowhere\"")},
        {"plugin:path|resolve", {{"paths", {"a", "../b"}}}, resolved(cwd + "/b")},
        {"plugin:path|normalize", {{"path", "/a/./b/../c"}}, resolved("/a/c")},
        {"plugin:path|join", {{"paths", {"a", "b/", "../c.txt"}}}, resolved("a/c.txt")},
        {"plugin:path|dirname", {{"path", "/a/b.txt"}}, resolved("/a")},
        {"plugin:path|dirname", {{"path", "b.txt"}}, rejected("the path \"b.txt\" has no parent directory")},
        {"plugin:path|extname", {{"path", "/a/b.tar.gz"}}, resolved("gz")},
        {"plugin:path|basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, resolved("b")},
        {"plugin:path|is_absolute", {{"path", "a/b"}}, resolved(false)},
        {"plugin:path|basename", json::object(), rejected("the argument path is missing")},
    });
  });
}

// Three events for "saved" must arrive: one from emit, one from emit_to "main", and one from the
// shell's own emit. The emit_to "elsewhere" reaches no listener in this page.
TEST(Groups, EventsReachTheListenersOfThePage) {
  with_local_main([&](RunningApp& app, WebKitWebView* view) {
    listen_in_page(view, "saved");
    listen_in_page(view, "marker");
    expect_calls(view, {
        {"plugin:event|emit", {{"event", "saved"}, {"payload", {{"n", 1}}}}, resolved(nullptr)},
        {"plugin:event|emit_to", {{"target", "main"}, {"event", "saved"}, {"payload", "two"}}, resolved(nullptr)},
        {"plugin:event|emit_to", {{"target", "elsewhere"}, {"event", "saved"}, {"payload", "lost"}}, resolved(nullptr)},
        {"plugin:event|emit", {{"event", "bad name"}},
         rejected("the event name \"bad name\" is not valid: it must hold letters, digits, \"-\", \"/\", \":\" and "
                  "\"_\" only, and at least one")},
    });
    // This event comes from the shell side, not from the page, and is still expected to reach the
    // page's listener third, after the two page emits.
    app.events().emit("saved", json{{"from", "shell"}});
    const auto events = wait_for_events(view, "saved", 3);
    ASSERT_EQ(events.size(), 3U) << events;
    EXPECT_EQ(events[0]["event"], "saved");
    EXPECT_EQ(events[0]["payload"], (json{{"n", 1}}));
    EXPECT_EQ(events[1]["payload"], "two");
    EXPECT_EQ(events[2]["payload"], (json{{"from", "shell"}}));

    // After the page stops listening, a later event goes to the other listener only.
    EXPECT_EQ(js(view, "return await window.stop.saved();"), json(nullptr));
    // A repeated unlisten resolves to null as the first one did, and does not throw.
    EXPECT_EQ(js(view, "return await window.stop.saved();"), json(nullptr)) << "a second stop changes nothing";
    invoke(view, "plugin:event|emit", {{"event", "saved"}});
    invoke(view, "plugin:event|emit", {{"event", "marker"}});
    // The marker is emitted after the second "saved", so once it arrives a delivered "saved" would
    // already be in the list, and the size of 3 shows none was.
    wait_for_events(view, "marker", 1);
    EXPECT_EQ(got(view, "saved").size(), 3U);
    EXPECT_EQ(js(view, "return await window.__SHELL_BRIDGE__.listen('x', 1).catch((e) => String(e));"),
              json("the handler must be a function"));
    // The bridge is frozen, so assigning to listen is ignored outside strict mode, and listen
    // stays a function.
    EXPECT_EQ(js(view, R"js(
      const bridge = window.__SHELL_BRIDGE__;
      bridge.listen = null;
      return [Object.isFrozen(bridge), typeof bridge.listen];)js"),
              json::array({true, "function"}));

    // A new document starts without the listeners of the one before.
    load(view, "trevane://localhost/");
    // This checks the shell's side: loading a new document clears the listeners it held for the
    // old one.
    EXPECT_TRUE(app.events().listeners().empty());
  });
}

// A 2 by 1 image needs 2 × 1 × 4 = 8 RGBA bytes. The same 8 bytes for 3 by 1 would need 12, which
// is why that call is refused.
TEST(Groups, ImagesAndResourcesAnswerThePage) {
  with_local_main([&](RunningApp&, WebKitWebView* view) {
    const json pixels = json::array({255, 0, 0, 255, 0, 0, 255, 255});
    const auto made = invoke(view, "plugin:image|new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
    ASSERT_EQ(made["state"], "resolved") << made;
    const json rid = made["value"];
    // After the resource is closed, every use of its id, including a second close, fails with this
    // same text.
    const std::string missing = "resource " + rid.dump() + " not found";
    expect_calls(view, {
        {"plugin:image|size", {{"rid", rid}}, resolved({{"width", 2}, {"height", 1}})},
        {"plugin:image|rgba", {{"rid", rid}}, resolved(pixels)},
        {"plugin:image|new", {{"rgba", pixels}, {"width", 3}, {"height", 1}},
         rejected("the image data holds 8 bytes, not 4 for each of 3 by 1 pixels")},
        {"plugin:image|from_bytes", {{"bytes", json::array()}},
         rejected("Command from_bytes is supported only when ICO or PNG image decoding is part of the build, which "
                  "it is not")},
        {"plugin:resources|close", {{"rid", rid}}, resolved(nullptr)},
        {"plugin:image|size", {{"rid", rid}}, rejected(missing)},
        {"plugin:resources|close", {{"rid", rid}}, rejected(missing)},
    });
  });
}

// The product context decides which commands exist. The page starts on the dashboard and then
// loads the own origin, from which the calls are made.
TEST(Groups, AppWindowAndWebviewAnswerAsTheProductGrantsThem) {
  LoopbackServer dashboard;
  dashboard.page("/", "<!doctype html><title>dashboard</title>");
  ASSERT_TRUE(run_context(test_context(dashboard.root()), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    load(view, "trevane://localhost/");
    expect_calls(view, {
        {"plugin:app|version", json::object(), resolved("0.1.0")},
        {"plugin:app|name", json::object(), resolved("Orvelle Retail")},
        {"plugin:app|identifier", json::object(), resolved(context::kProductLiterals.identifier)},
        {"plugin:app|trevane_version", json::object(), resolved("0.1.0")},
        {"plugin:app|bundle_type", json::object(), resolved(nullptr)},
        {"plugin:app|supports_multiple_windows", json::object(), resolved(true)},
        {"plugin:app|register_listener", json::object(), rejected("Command register_listener not found")},
        {"plugin:app|remove_listener", json::object(), rejected("Command remove_listener not found")},
        {"plugin:window|activity_name", json::object(), rejected("Command activity_name not found")},
        {"plugin:window|scene_identifier", json::object(), rejected("Command scene_identifier not found")},
        {"plugin:webview|internal_toggle_devtools", json::object(),
         rejected("Command internal_toggle_devtools not found")},
        {"plugin:window|title", json::object(), resolved("Orvelle Retail")},
    });
  }));
}

// The direct children of a container.
std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> list;
  GList* all = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* i = all; i; i = i->next) list.push_back(GTK_WIDGET(i->data));
  g_list_free(all);
  return list;
}

// Separators become "-" and items without a label become "?". Separators are checked first because
// they are menu items as well.
std::vector<std::string> labels(GtkWidget* shell) {
  std::vector<std::string> list;
  for (GtkWidget* item : children(shell)) {
    const char* label = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
    list.emplace_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : (label ? label : "?"));
  }
  return list;
}

// A missing label adds a test failure and returns null; the lookup itself does not stop the test.
GtkWidget* item_labelled(GtkWidget* shell, std::string_view text) {
  for (GtkWidget* item : children(shell)) {
    const char* label = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
    if (label && text == label) return item;
  }
  ADD_FAILURE() << "no item " << text;
  return nullptr;
}

// The window's menu bar: the first child of the box that holds the web view.
GtkWidget* menu_bar(GtkWindow* window) {
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  const auto parts = children(box);
  if (parts.empty() || !GTK_IS_MENU_BAR(parts.front())) return nullptr;
  return parts.front();
}

// A failed creation is only reported, and then the missing value is returned to the caller.
json made(WebKitWebView* view, std::string_view kind, const json& options = json::object()) {
  const auto answer = invoke(view, "plugin:menu|new", {{"kind", kind}, {"options", options}});
  EXPECT_EQ(answer["state"], "resolved") << answer;
  return answer["value"];
}

// The popup is built from two items the page created: a normal item and a check item.
TEST(Groups, MenuCallsAnswerThePageAndAPopupShows) {
  with_local_main([&](RunningApp&, WebKitWebView* view) {
    listen_in_page(view, "menu-item-activated");
    const auto open = made(view, "normal", {{"id", "open"}, {"text", "Open"}});
    const auto wrap = made(view, "check", {{"id", "wrap"}, {"text", "Wrap"}});
    const auto menu = made(view, "menu", {{"items", {open["rid"], wrap["rid"]}}});
    const json m{{"rid", menu["rid"]}};
    expect_calls(view, {
        {"plugin:menu|text", {{"rid", open["rid"]}}, resolved("Open")},
        {"plugin:menu|set_text", {{"rid", open["rid"]}, {"text", "Open…"}}, resolved(nullptr)},
        {"plugin:menu|is_checked", {{"rid", wrap["rid"]}}, resolved(false)},
        {"plugin:menu|set_enabled", {{"rid", wrap["rid"]}, {"enabled", false}}, resolved(nullptr)},
        {"plugin:menu|is_enabled", {{"rid", wrap["rid"]}}, resolved(false)},
        {"plugin:menu|set_enabled", {{"rid", wrap["rid"]}, {"enabled", true}}, resolved(nullptr)},
        {"plugin:menu|set_accelerator", {{"rid", open["rid"]}, {"accelerator", "CmdOrCtrl+O"}}, resolved(nullptr)},
        {"plugin:menu|remove_at", {{"rid", menu["rid"]}, {"position", 5}},
         rejected("menu " + menu["rid"].dump() + " has no item at position 5: it has 2")},
        {"plugin:menu|popup", {{"rid", menu["rid"]}, {"window", "nope"}}, rejected("window \"nope\" not found")},
        {"plugin:menu|set_as_windows_menu_for_nsapp", {{"rid", menu["rid"]}},
         rejected("resource " + menu["rid"].dump() + " is not a submenu")},
        {"plugin:menu|popup", {{"rid", menu["rid"]}, {"at", {{"x", 40}, {"y", 30}}}}, resolved(nullptr)},
    });
    // The popup is found as the menu attached to the web view, and the search waits until it is
    // mapped.
    GtkMenu* popup = nullptr;
    ASSERT_TRUE(spin_until([&] {
      GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(view));
      popup = menus ? GTK_MENU(menus->data) : nullptr;
      return popup && gtk_widget_get_mapped(GTK_WIDGET(popup));
    })) << "the popup is not on screen";
    // The label shows the set_text change made before the popup, so the shown widgets follow the
    // model.
    EXPECT_EQ(labels(GTK_WIDGET(popup)), (std::vector<std::string>{"Open…", "Wrap"}));

    // Picking an item, as a click does, closes the popup and tells the page's listeners which item it was.
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(popup), item_labelled(GTK_WIDGET(popup), "Wrap"), TRUE);
    EXPECT_TRUE(spin_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(popup)); }));
    const auto events = wait_for_events(view, "menu-item-activated", 1);
    EXPECT_EQ(events[0]["payload"],
              (json{{"rid", wrap["rid"]}, {"id", "wrap"}, {"window", "main"}, {"checked", true}}));
    // Activating the check item flips it from false to true, and both the event's payload and
    // is_checked report the new state.
    EXPECT_EQ(invoke(view, "plugin:menu|is_checked", {{"rid", wrap["rid"]}}), resolved(true));
  });
}

// Before set_as_window_menu the window has no bar, so the bar found afterwards is the one that
// call made.
TEST(Groups, AWindowMenuBarShowsAboveTheWebViewAndFollowsTheModel) {
  with_local_main([&](RunningApp& app, WebKitWebView* view) {
    GtkWindow* window = gtk::native_window(app, "main");
    listen_in_page(view, "menu-item-activated");
    const auto open = made(view, "normal", {{"id", "open"}, {"text", "Open"}, {"accelerator", "Ctrl+Shift+O"}});
    const auto file = made(view, "submenu", {{"text", "File"}, {"items", {open["rid"]}}});
    const auto bar = made(view, "menu", {{"items", {file["rid"]}}});
    EXPECT_EQ(menu_bar(window), nullptr);
    EXPECT_EQ(invoke(view, "plugin:menu|set_as_window_menu", {{"rid", bar["rid"]}}), resolved(nullptr));
    GtkWidget* shown = menu_bar(window);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(spin_until([&] { return gtk_widget_get_mapped(shown); }));
    EXPECT_EQ(labels(shown), std::vector<std::string>{"File"});

    EXPECT_EQ(invoke(view, "plugin:menu|set_text", {{"rid", file["rid"]}, {"text", "Document"}}), resolved(nullptr));
    // The bar is looked up again rather than reusing shown, so the checks hold whether set_text
    // updated the widgets in place or rebuilt them.
    ASSERT_NE(menu_bar(window), nullptr);
    EXPECT_EQ(labels(menu_bar(window)), std::vector<std::string>{"Document"});
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item_labelled(menu_bar(window), "Document")));
    EXPECT_EQ(labels(submenu), std::vector<std::string>{"Open"});

    // The accelerator works while the window has the menu bar.
    ASSERT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_o,
                                          static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    const auto events = wait_for_events(view, "menu-item-activated", 1);
    EXPECT_EQ(events[0]["payload"], (json{{"rid", open["rid"]}, {"id", "open"}, {"window", "main"}}));
  });
}

// The level count follows items(n) = 2 + 2 × items(n−1) with items(0) = 0, which gives 2^(n+1) −
// 2: level 1 has 2 items and level 9 has 1022.
TEST(Groups, AMenuBarThatWouldShowTooManyItemsIsRefusedAndTheShownOneStays) {
  with_local_main([&](RunningApp& app, WebKitWebView* view) {
    GtkWindow* window = gtk::native_window(app, "main");
    // Each level holds the one below twice: level 9 would take 1022 items on screen, level 26 2^27 - 2.
    std::vector<json> levels{made(view, "normal", {{"text", "Leaf"}})};
    // This runs until there are 27 entries, the leaf plus levels 1 to 26.
    while (levels.size() <= 26) {
      const json below = levels.back()["rid"];
      levels.push_back(made(view, "submenu", {{"text", "Level"}, {"items", {below, below}}}));
    }
    // The bar shows 4 items: File, Level 1 and its two leaves, well under the limit of 1000.
    const auto file = made(view, "submenu", {{"text", "File"}, {"items", {levels[1]["rid"]}}});
    const auto bar = made(view, "menu", {{"items", {file["rid"]}}});
    const auto huge = made(view, "menu", {{"items", {levels[26]["rid"]}}});
    const auto too_many = [](const json& menu) {
      return rejected("menu " + menu["rid"].dump() + " would show more than 1000 items");
    };
    // Appending level 9 would bring the bar to 4 + 1 + 1022 = 1027 items, so the bar that holds
    // File is named in the refusal and nothing changes.
    expect_calls(view, {
        {"plugin:menu|set_as_window_menu", {{"rid", huge["rid"]}}, too_many(huge)},
        {"plugin:menu|popup", {{"rid", levels[26]["rid"]}}, too_many(levels[26])},
        {"plugin:menu|set_as_window_menu", {{"rid", bar["rid"]}}, resolved(nullptr)},
        {"plugin:menu|append", {{"rid", file["rid"]}, {"items", {levels[9]["rid"]}}}, too_many(bar)},
    });
    ASSERT_NE(menu_bar(window), nullptr);
    EXPECT_EQ(labels(menu_bar(window)), std::vector<std::string>{"File"});
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item_labelled(menu_bar(window), "File")));
    // The File submenu still holds only Level 1, which shows the refused append left both the
    // model and the shown bar as they were.
    EXPECT_EQ(labels(submenu), std::vector<std::string>{"Level"});
  });
}

TEST(Groups, TheDefaultMenuAsAppMenuHasAnAboutEntryWithNameAndVersionOnly) {
  LoopbackServer dashboard;
  dashboard.page("/", "<!doctype html><title>dashboard</title>");
  ASSERT_TRUE(run_context(test_context(dashboard.root()), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    GtkWindow* window = gtk::native_window(app, "main");
    load(view, "trevane://localhost/");
    const auto menu = invoke(view, "plugin:menu|create_default");
    ASSERT_EQ(menu["state"], "resolved") << menu;
    const auto about = invoke(view, "plugin:menu|get", {{"rid", menu["value"]["rid"]}, {"id", "about"}});
    EXPECT_EQ(about["value"]["text"], "About Orvelle Retail");
    EXPECT_EQ(about["value"]["about"], (json{{"name", "Orvelle Retail"}, {"version", "0.1.0"},
                                             {"authors", json::array()}, {"copyright", nullptr}}));

    // As the app menu, the default menu is shown as the window's menu bar, with the five top-level
    // entries checked below.
    EXPECT_EQ(invoke(view, "plugin:menu|set_as_app_menu", {{"rid", menu["value"]["rid"]}}), resolved(nullptr));
    GtkWidget* bar = menu_bar(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(labels(bar), (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
    GtkWidget* edit = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item_labelled(bar, "Edit")));
    EXPECT_EQ(labels(edit), (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "-", "Select All"}));
    GtkWidget* help = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item_labelled(bar, "Help")));
    ASSERT_EQ(labels(help), std::vector<std::string>{"About Orvelle Retail"});

    gtk_menu_item_activate(GTK_MENU_ITEM(item_labelled(help, "About Orvelle Retail")));
    GtkAboutDialog* dialog = nullptr;
    // Every top-level window is scanned and the last mapped About dialog is kept.
    ASSERT_TRUE(spin_until([&] {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* i = toplevels; i; i = i->next) {
        if (GTK_IS_ABOUT_DIALOG(i->data) && gtk_widget_get_mapped(GTK_WIDGET(i->data))) dialog = GTK_ABOUT_DIALOG(i->data);
      }
      g_list_free(toplevels);
      return dialog != nullptr;
    })) << "no About dialog on screen";
    EXPECT_STREQ(gtk_about_dialog_get_program_name(dialog), "Orvelle Retail");
    EXPECT_STREQ(gtk_about_dialog_get_version(dialog), "0.1.0");
    EXPECT_EQ(gtk_about_dialog_get_authors(dialog), nullptr);
    EXPECT_EQ(gtk_about_dialog_get_copyright(dialog), nullptr);
    // The dialog is transient for window "main", so it belongs to the window whose menu opened it.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window);
    // The dialog is destroyed here so it does not stay on screen once the test's run ends.
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }));
}

}  // namespace
}  // namespace orvelle::shell::testing
