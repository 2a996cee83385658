/*
 * Tests the menu group and the menu model helpers, calling the groups directly on the fake host.
 * parse_accelerator is checked on its own. menu|new is checked for each kind, and refused options
 * take no resource id. Changes to items are checked against three limits: a submenu may not
 * contain itself, nesting may not pass 64 levels, and a menu on show may not pass 1000 items.
 * Showing goes through the host's menu bars and popups. The default menu's about entry and the
 * activation payload are checked last. The Doubling fixture builds deeply shared submenus to show
 * that the checks cost the distinct nodes rather than the paths.
 */
#include "groups_fixture.hpp"
#include "shell/core/state/menu_model.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

// Modifier names are case-insensitive and may have spaces around "+". CmdOrCtrl sets control,
// Option sets alt and Command sets super. The key is normalised, so "delete" becomes "Delete",
// while text keeps the input as written.
TEST(Accelerator, ParsesModifiersAndOneKey) {
  struct Case {
    std::string_view text;
    bool control, shift, alt, super;
    std::string_view key;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"CmdOrCtrl+Shift+S", true, true, false, false, "S"},
           {"ctrl + alt + delete", true, false, true, false, "Delete"},
           {"Super+F12", false, false, false, true, "F12"},
           {"Option+Command+PageDown", false, false, true, true, "PageDown"},
           {"Control+Plus", true, false, false, false, "Plus"},
           {"F5", false, false, false, false, "F5"},
           {"Shift+/", false, true, false, false, "/"},
           {"Alt+7", false, false, true, false, "7"},
       }) {
    const auto a = parse_accelerator(c.text);
    ASSERT_TRUE(a.has_value()) << c.text << ": " << a.error();
    EXPECT_EQ((std::tuple{a->control, a->shift, a->alt, a->super, a->key, a->text}),
              (std::tuple{c.control, c.shift, c.alt, c.super, std::string{c.key}, std::string{c.text}}))
        << c.text;
  }
  // The text is split on "+", so "Ctrl++" has an empty part, and a plus key is written "Plus".
  // Both F25 and the zero-padded F05 are unknown names.
  for (const auto& [text, why] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"", "it has an empty part"},
           {"Ctrl++", "it has an empty part"},
           {"Ctrl+Shift", "it names no key"},
           {"Ctrl+A+B", "it names more than one key"},
           {"Ctrl+Hyper", "\"Hyper\" is neither a key nor a modifier"},
           {"F25", "\"F25\" is neither a key nor a modifier"},
           {"F05", "\"F05\" is neither a key nor a modifier"},
       }) {
    const auto a = parse_accelerator(text);
    ASSERT_FALSE(a.has_value()) << text;
    EXPECT_EQ(a.error(), "the accelerator \"" + std::string{text} + "\" is not valid: " + std::string{why});
  }
}

struct MenuGroup : GroupsFixture {
  // Sends options as an object even when empty, and returns the description of the new node.
  json make(std::string_view kind, json options = json::object()) {
    return value("menu|new", {{"kind", kind}, {"options", std::move(options)}});
  }
  json rid(const json& node) { return node["rid"]; }
  json items_of(const json& menu) { return value("menu|items", {{"rid", rid(menu)}}); }
};

// A node made without an id takes its rid as text for its id, as the normal item shows. The menu
// kind has no text, enabled or accelerator fields.
TEST_F(MenuGroup, NewDescribesEachKind) {
  const auto image = value("image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const auto menu = make("menu", {{"id", "bar"}});
  EXPECT_EQ(menu, (json{{"rid", rid(menu)}, {"id", "bar"}, {"kind", "menu"}}));
  const auto normal = make("normal", {{"text", "Open"}, {"accelerator", "Ctrl+O"}, {"enabled", false}});
  EXPECT_EQ(normal, (json{{"rid", rid(normal)}, {"id", rid(normal).dump()}, {"kind", "normal"}, {"text", "Open"},
                          {"enabled", false}, {"accelerator", "Ctrl+O"}}));
  const auto check = make("check", {{"text", "Wrap"}, {"checked", true}});
  EXPECT_EQ(check["checked"], json(true));
  // A check item made without an accelerator reports null.
  EXPECT_EQ(check["accelerator"], json(nullptr));
  const auto icon = make("icon", {{"text", "Print"}, {"icon", image}});
  // An icon is described by the image's size, not its pixels.
  EXPECT_EQ(icon["icon"], (json{{"width", 1}, {"height", 1}}));
  const auto separator = make("predefined", {{"item", "separator"}});
  EXPECT_EQ(separator, (json{{"rid", rid(separator)}, {"id", rid(separator).dump()}, {"kind", "predefined"},
                             {"item", "separator"}}));
  const auto copy = make("predefined", {{"item", "copy"}});
  EXPECT_EQ(copy["text"], json("Copy"));
  const auto sub = make("submenu", {{"text", "Edit"}, {"items", {rid(copy), rid(separator)}}});
  // items returns the full description of each child, in the order given.
  EXPECT_EQ(items_of(sub), json::array({copy, separator}));
  const auto about = make("predefined", {{"item", "about"}});
  EXPECT_EQ(about["text"], json("About Orvelle Retail"));
  EXPECT_EQ(about["about"], (json{{"name", "Orvelle Retail"}, {"version", "0.1.0"}, {"authors", json::array()},
                                  {"copyright", nullptr}}));
}

// Every case here is refused before a node is made.
TEST_F(MenuGroup, NewRefusesBadOptionsAndLeavesNoResource) {
  const auto menu = make("menu");
  const auto image = value("image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  expect_answers(*this, {
      {"menu|new", json::object(), failure("the argument kind is missing")},
      {"menu|new", {{"kind", "radio"}}, failure("there is no menu kind \"radio\"")},
      {"menu|new", {{"kind", "normal"}, {"options", 1}}, failure("the argument options must be an object")},
      {"menu|new", {{"kind", "normal"}, {"options", {{"checked", true}}}},
       failure("the option checked does not apply to the menu kind \"normal\"")},
      {"menu|new", {{"kind", "menu"}, {"options", {{"text", "x"}}}},
       failure("the option text does not apply to the menu kind \"menu\"")},
      {"menu|new", {{"kind", "check"}, {"options", {{"item", "copy"}}}},
       failure("the option item does not apply to the menu kind \"check\"")},
      {"menu|new", {{"kind", "predefined"}}, failure("the argument item is missing")},
      {"menu|new", {{"kind", "predefined"}, {"options", {{"item", "print"}}}},
       failure("there is no predefined menu item \"print\"")},
      {"menu|new", {{"kind", "normal"}, {"options", {{"accelerator", "Ctrl+"}}}},
       failure("the accelerator \"Ctrl+\" is not valid: it has an empty part")},
      {"menu|new", {{"kind", "normal"}, {"options", {{"enabled", "yes"}}}},
       failure("the argument enabled must be true or false")},
      {"menu|new", {{"kind", "icon"}, {"options", {{"icon", rid(menu)}}}},
       failure("resource " + rid(menu).dump() + " is not an image")},
      {"menu|new", {{"kind", "submenu"}, {"options", {{"items", {rid(menu)}}}}},
       failure("resource " + rid(menu).dump() + " is a menu, which cannot be an item of another menu")},
      // Images belong to the web view, menus to the application: an image's id names no menu item.
      {"menu|new", {{"kind", "submenu"}, {"options", {{"items", {image}}}}},
       failure("resource " + image.dump() + " not found")},
  });
  // The failed calls took no id: the next node gets the id after the image's.
  EXPECT_EQ(rid(make("normal")), json(image.get<ResourceId>() + 1));
}

// Items may be given as one rid or as a list of rids. insert places them before the given
// position.
TEST_F(MenuGroup, ItemsGoInAndOutWhereTheyAreAsked) {
  const auto menu = make("menu");
  const auto a = make("normal", {{"id", "a"}});
  const auto b = make("normal", {{"id", "b"}});
  const auto c = make("check", {{"id", "c"}});
  const auto sub = make("submenu", {{"id", "sub"}});
  const auto deep = make("normal", {{"id", "deep"}});
  const auto m = json{{"rid", rid(menu)}};
  EXPECT_EQ(value("menu|append", {{"rid", rid(menu)}, {"items", {rid(a), rid(b)}}}), json(nullptr));
  value("menu|prepend", {{"rid", rid(menu)}, {"items", rid(c)}});
  // Position 1 puts sub between c and a, giving c, sub, a, b.
  value("menu|insert", {{"rid", rid(menu)}, {"items", {rid(sub)}}, {"position", 1}});
  value("menu|append", {{"rid", rid(sub)}, {"items", rid(deep)}});
  EXPECT_EQ(items_of(menu), json::array({c, value("menu|get", {{"rid", rid(menu)}, {"id", "sub"}}), a, b}));
  // get searches nested submenus, so deep is found through sub. An unknown id answers null, not an
  // error.
  EXPECT_EQ(value("menu|get", {{"rid", rid(menu)}, {"id", "deep"}}), deep);
  EXPECT_EQ(value("menu|get", {{"rid", rid(menu)}, {"id", "none"}}), json(nullptr));
  // remove_at returns the removed item's description. remove answers null.
  EXPECT_EQ(value("menu|remove_at", {{"rid", rid(menu)}, {"position", 0}}), c);
  EXPECT_EQ(value("menu|remove", {{"rid", rid(menu)}, {"item", rid(b)}}), json(nullptr));
  EXPECT_EQ(items_of(menu).size(), 2U);
  // With 2 items, position 2 would append. Only 3 is past the end.
  expect_answers(*this, {
      {"menu|insert", {{"rid", rid(menu)}, {"items", rid(c)}, {"position", 3}},
       failure("position 3 is past the end of menu " + rid(menu).dump() + ", which has 2 items")},
      {"menu|remove_at", {{"rid", rid(menu)}, {"position", 2}},
       failure("menu " + rid(menu).dump() + " has no item at position 2: it has 2")},
      {"menu|remove", {{"rid", rid(menu)}, {"item", rid(b)}},
       failure("resource " + rid(b).dump() + " is not an item of menu " + rid(menu).dump())},
      {"menu|append", {{"rid", rid(a)}, {"items", rid(b)}},
       failure("resource " + rid(a).dump() + " is a normal item, which has no items")},
      {"menu|append", {{"rid", rid(sub)}, {"items", rid(sub)}},
       failure("submenu " + rid(sub).dump() + " cannot be put inside itself")},
      {"menu|append", {{"rid", rid(sub)}, {"items", "x"}},
       failure("the argument items must be a resource id or a list of resource ids")},
      {"menu|append", {{"rid", 999}, {"items", rid(b)}}, failure("resource 999 not found")},
      {"menu|items", {{"rid", rid(a)}}, failure("resource " + rid(a).dump() + " is a normal item, which has no items")},
  });
  // A submenu that holds another cannot go inside that one either.
  const auto inner = make("submenu");
  value("menu|append", {{"rid", rid(sub)}, {"items", rid(inner)}});
  EXPECT_EQ(shown(call("menu|append", {{"rid", rid(inner)}, {"items", rid(sub)}})),
            shown(failure("submenu " + rid(sub).dump() + " cannot be put inside itself")));
  EXPECT_EQ(host.menuChanges, 7);
}

// Each level is a submenu that holds the level below twice: n levels over one leaf are n + 1 distinct
// nodes but 2^n paths.
struct Doubling : MenuGroup {
  std::vector<json> levels;
  // The loop runs until size is count + 1, so levels[0] is the leaf and levels[n] holds levels[n -
  // 1] twice, up to levels[60].
  explicit Doubling(std::size_t count = 60) {
    levels.push_back(make("normal", {{"id", "leaf"}}));
    while (levels.size() <= count) {
      levels.push_back(make("submenu", {{"items", {rid(levels.back()), rid(levels.back())}}}));
    }
  }
  // Names the menu whose limit was hit. For a change, that is the shown menu, not the node being
  // changed.
  static CommandResult too_many(const json& menu) {
    return failure("menu " + menu["rid"].dump() + " would show more than 1000 items");
  }
};

TEST_F(Doubling, EachCallCostsTheDistinctNodesNotThePaths) {
  // levels[26] reaches the leaf by 2^26 paths, but only through 27 distinct nodes.
  const auto& top = levels[26];
  auto visited = menu_nodes_visited();
  EXPECT_EQ(value("menu|get", {{"rid", rid(top)}, {"id", "none"}}), json(nullptr));
  // A search that finds nothing still visits each distinct node at most once.
  EXPECT_LE(menu_nodes_visited() - visited, 27U);
  EXPECT_EQ(value("menu|get", {{"rid", rid(levels.back())}, {"id", "leaf"}}), levels.front());
  EXPECT_EQ(items_of(top), json::array({levels[25], levels[25]}));
  visited = menu_nodes_visited();
  // Appending the 61-level chain into a fresh submenu runs all of its checks within twice the
  // distinct node count.
  value("menu|append", {{"rid", rid(make("submenu"))}, {"items", rid(levels.back())}});
  EXPECT_LE(menu_nodes_visited() - visited, 2 * levels.size());
  // Inside itself through any of its paths.
  EXPECT_EQ(shown(call("menu|append", {{"rid", rid(levels[3])}, {"items", rid(top)}})),
            shown(failure("submenu " + rid(top).dump() + " cannot be put inside itself")));
}

TEST_F(Doubling, AMenuThatWouldShowMoreThanTheBoundIsNotShown) {
  // Level n shows 2^(n+1) - 2 items: level 8 shows 510, level 9 1022.
  const auto bar = make("menu", {{"items", rid(levels[9])}});
  const auto small = make("menu", {{"items", rid(levels[8])}});
  expect_answers(*this, {
      {"menu|set_as_app_menu", {{"rid", rid(bar)}}, too_many(bar)},
      {"menu|set_as_window_menu", {{"rid", rid(bar)}}, too_many(bar)},
      {"menu|popup", {{"rid", rid(levels[9])}}, too_many(levels[9])},
      {"menu|popup", {{"rid", rid(levels[26])}}, too_many(levels[26])},
      {"menu|set_as_window_menu", {{"rid", rid(small)}}, json(nullptr)},
      {"menu|popup", {{"rid", rid(levels[8])}}, json(nullptr)},
  });
  // Only small became a bar, and only levels[8] opened as a popup. Refused calls reach no host.
  EXPECT_EQ(host.menuBars.size(), 1U);
  EXPECT_EQ(host.popups.size(), 1U);
}

TEST_F(Doubling, AChangeThatAShownMenuCouldNotShowIsRefusedAndLeavesItAsItWas) {
  const auto file = make("submenu", {{"items", rid(levels[8])}});
  const auto bar = make("menu", {{"items", rid(file)}});
  // bar shows 512 items: file, levels[8], and the 510 items below levels[8].
  value("menu|set_as_window_menu", {{"rid", rid(bar)}, {"window", "other"}});
  // 512 items on show; another 255 fit, twice that does not.
  EXPECT_EQ(value("menu|append", {{"rid", rid(file)}, {"items", rid(levels[7])}}), json(nullptr));
  expect_answers(*this, {
      {"menu|prepend", {{"rid", rid(file)}, {"items", rid(levels[7])}}, too_many(bar)},
      {"menu|insert", {{"rid", rid(levels[7])}, {"items", {rid(levels[6]), rid(levels[0])}}, {"position", 1}},
       too_many(bar)},
  });
  // The refused calls left both menus unchanged.
  EXPECT_EQ(items_of(file), json::array({levels[8], levels[7]}));
  EXPECT_EQ(items_of(levels[7]), json::array({levels[6], levels[6]}));
  // Not on show, the same change is made; a popup is checked when it opens.
  const auto spare = make("submenu", {{"items", {rid(levels[8]), rid(levels[7])}}});
  // spare is not shown, so it may hold 511 + 255 + 255 = 1021 items. The popup checks the count
  // when it opens and is refused.
  EXPECT_EQ(value("menu|prepend", {{"rid", rid(spare)}, {"items", rid(levels[7])}}), json(nullptr));
  EXPECT_EQ(shown(call("menu|popup", {{"rid", rid(spare)}})), shown(too_many(spare)));
  // Taking items out brings the count down again.
  EXPECT_EQ(value("menu|remove_at", {{"rid", rid(spare)}, {"position", 1}}), levels[8]);
  EXPECT_EQ(value("menu|popup", {{"rid", rid(spare)}}), json(nullptr));
}

TEST_F(MenuGroup, SubmenusNestAtMost64LevelsDeep) {
  const auto too_deep = [this](const json& item) {
    return failure("submenu " + rid(item).dump() + " cannot be put there: menus would nest more than 64 levels deep");
  };
  // Built from the bottom: each new submenu holds the one before.
  json deepest = make("submenu");
  // deepest is 64 submenus nested inside each other. Wrapping it once more would make 65 levels.
  for (int level = 2; level <= 64; ++level) deepest = make("submenu", {{"items", rid(deepest)}});
  // The rid just after a fresh node. If the refused calls below took no id, the next node gets it.
  const auto next = rid(make("normal")).get<ResourceId>() + 1;
  expect_answers(*this, {
      {"menu|new", {{"kind", "submenu"}, {"options", {{"items", rid(deepest)}}}}, too_deep(deepest)},
      {"menu|new", {{"kind", "menu"}, {"options", {{"items", rid(deepest)}}}}, too_deep(deepest)},
  });
  EXPECT_EQ(rid(make("normal")), json(next)) << "a refused node takes no id";
  // Built from the top: what goes in at the bottom counts the levels above it.
  std::vector<json> chain{make("submenu")};
  while (chain.size() < 64) {
    chain.push_back(make("submenu"));
    // Appends each new submenu into the one before, so chain.back() ends at depth 64.
    value("menu|append", {{"rid", rid(chain[chain.size() - 2])}, {"items", rid(chain.back())}});
  }
  const auto sub = make("submenu");
  // A normal item adds no submenu level, so it still fits at depth 64.
  EXPECT_EQ(value("menu|append", {{"rid", rid(chain.back())}, {"items", rid(make("normal"))}}), json(nullptr));
  EXPECT_EQ(shown(call("menu|append", {{"rid", rid(chain.back())}, {"items", rid(sub)}})), shown(too_deep(sub)));
  // Cut out of the chain, its lower half takes more levels again.
  EXPECT_EQ(value("menu|remove_at", {{"rid", rid(chain[31])}, {"position", 0}}), chain[32]);
  EXPECT_EQ(value("menu|append", {{"rid", rid(chain.back())}, {"items", rid(sub)}}), json(nullptr));
}

TEST_F(MenuGroup, FieldsChangeOnlyWhereTheKindHasThem) {
  const auto check = make("check", {{"text", "Wrap"}});
  const auto normal = make("normal", {{"text", "Open"}});
  const auto image = value("image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const auto icon = make("icon");
  const auto separator = make("predefined", {{"item", "separator"}});
  // Short alias for rid, so the case lines below stay compact.
  const auto r = [this](const json& n) { return rid(n); };
  expect_answers(*this, {
      {"menu|set_text", {{"rid", r(check)}, {"text", "Wrap lines"}}, json(nullptr)},
      {"menu|text", {{"rid", r(check)}}, json("Wrap lines")},
      {"menu|set_checked", {{"rid", r(check)}, {"checked", true}}, json(nullptr)},
      {"menu|is_checked", {{"rid", r(check)}}, json(true)},
      {"menu|set_enabled", {{"rid", r(normal)}, {"enabled", false}}, json(nullptr)},
      {"menu|is_enabled", {{"rid", r(normal)}}, json(false)},
      {"menu|set_accelerator", {{"rid", r(normal)}, {"accelerator", "Ctrl+Shift+O"}}, json(nullptr)},
      {"menu|set_icon", {{"rid", r(icon)}, {"icon", image}}, json(nullptr)},
      {"menu|is_checked", {{"rid", r(normal)}},
       failure("resource " + r(normal).dump() + " is a normal item, which has no checked state")},
      {"menu|set_icon", {{"rid", r(normal)}, {"icon", image}},
       failure("resource " + r(normal).dump() + " is a normal item, which has no icon")},
      {"menu|text", {{"rid", r(separator)}},
       failure("resource " + r(separator).dump() + " is a predefined item, which has no text")},
      {"menu|set_accelerator", {{"rid", r(separator)}, {"accelerator", "A"}},
       failure("resource " + r(separator).dump() + " is a predefined item, which has no accelerator")},
      {"menu|set_text", {{"rid", r(check)}}, failure("the argument text is missing")},
      {"menu|set_checked", {{"rid", r(check)}, {"checked", 1}}, failure("the argument checked must be true or false")},
      {"menu|set_accelerator", {{"rid", r(normal)}, {"accelerator", "Ctrl+Nope"}},
       failure("the accelerator \"Ctrl+Nope\" is not valid: \"Nope\" is neither a key nor a modifier")},
      {"menu|set_icon", {{"rid", r(icon)}, {"icon", 999}}, failure("resource 999 not found")},
      {"menu|text", {{"rid", image}}, failure("resource " + image.dump() + " not found")},
  });
  const auto holder = make("menu", {{"items", {r(normal), r(icon)}}});
  EXPECT_EQ(items_of(holder)[0]["accelerator"], json("Ctrl+Shift+O"));
  EXPECT_EQ(items_of(holder)[1]["icon"], (json{{"width", 1}, {"height", 1}}));
  // A null accelerator clears it, and set_icon without an icon clears the icon.
  value("menu|set_accelerator", {{"rid", r(normal)}, {"accelerator", nullptr}});
  value("menu|set_icon", {{"rid", r(icon)}});
  EXPECT_EQ(items_of(holder)[0]["accelerator"], json(nullptr));
  EXPECT_EQ(items_of(holder)[1]["icon"], json(nullptr));
  // Seven successful setter calls: the five in the list above plus the two clearing calls.
  // Creating holder does not count.
  EXPECT_EQ(host.menuChanges, 7);
}

TEST_F(MenuGroup, ShowsMenusThroughTheHost) {
  const auto menu = make("menu");
  const auto sub = make("submenu");
  expect_answers(*this, {
      {"menu|set_as_window_menu", {{"rid", rid(menu)}}, json(nullptr)},
      {"menu|set_as_window_menu", {{"rid", rid(menu)}, {"window", "other"}}, json(nullptr)},
      {"menu|set_as_app_menu", {{"rid", rid(menu)}}, json(nullptr)},
      {"menu|popup", {{"rid", rid(sub)}, {"at", {{"x", 10}, {"y", 20.5}}}}, json(nullptr)},
      {"menu|popup", {{"rid", rid(menu)}, {"window", "other"}}, json(nullptr)},
      {"menu|set_as_windows_menu_for_nsapp", {{"rid", rid(sub)}}, json(nullptr)},
      {"menu|set_as_help_menu_for_nsapp", {{"rid", rid(sub)}}, json(nullptr)},
      {"menu|set_as_app_menu", {{"rid", rid(sub)}},
       failure("resource " + rid(sub).dump() + " is a submenu, but only a menu can be a menu bar")},
      {"menu|set_as_window_menu", {{"rid", rid(menu)}, {"window", "nope"}}, failure("no window nope")},
      {"menu|popup", {{"rid", rid(menu)}, {"at", {{"x", 1}}}},
       failure("the argument at must be an object with the numbers x and y")},
      {"menu|popup", {{"rid", rid(menu)}, {"at", {{"x", 1e300}, {"y", -3e9}}}},
       failure("the argument at.x is out of range")},
      {"menu|popup", {{"rid", rid(menu)}, {"at", {{"x", 1e300}, {"y", 0}}}}, failure("the argument at.x is out of range")},
      {"menu|popup", {{"rid", rid(menu)}, {"at", {{"x", 0}, {"y", -2147483649.0}}}},
       failure("the argument at.y is out of range")},
      {"menu|popup", {{"rid", rid(menu)}, {"at", {{"x", -2147483648.0}, {"y", 2147483647}}}}, json(nullptr)},
      {"menu|popup", {{"rid", rid(make("normal"))}},
       failure("resource " + std::to_string(rid(sub).get<int>() + 1) + " is a normal item, which has no items")},
      {"menu|set_as_help_menu_for_nsapp", {{"rid", rid(menu)}},
       failure("resource " + rid(menu).dump() + " is not a submenu")},
  });
  // Three bars are kept: main, other, and "" for the application. The refused "nope" call added
  // none.
  ASSERT_EQ(host.menuBars.size(), 3U);
  EXPECT_EQ(host.menuBars.at("main")->rid, rid(menu).get<ResourceId>());
  EXPECT_EQ(host.menuBars.at("")->rid, rid(menu).get<ResourceId>());
  // Three popups succeeded: sub at (10, 20.5) over main, menu over other with no point, and menu
  // at the extreme point.
  ASSERT_EQ(host.popups.size(), 3U);
  EXPECT_EQ(host.popups[0].window, "main");
  EXPECT_EQ(host.popups[0].at->y, 20.5);
  EXPECT_EQ(host.popups[1].window, "other");
  EXPECT_FALSE(host.popups[1].at.has_value());
  EXPECT_EQ(host.popups[2].at->x, -2147483648.0);
}

// Closing frees the id, but the menu keeps the node and still describes it.
TEST_F(MenuGroup, ClosingAMenuIdKeepsTheMenusThatHoldIt) {
  const auto item = make("normal", {{"id", "keep"}});
  const auto menu = make("menu", {{"items", {rid(item)}}});
  EXPECT_EQ(value("resources|close", {{"rid", rid(item)}}), json(nullptr));
  EXPECT_EQ(shown(call("menu|text", {{"rid", rid(item)}})), shown(failure("resource " + rid(item).dump() + " not found")));
  EXPECT_EQ(value("menu|items", {{"rid", rid(menu)}}), json::array({item}));
}

// The default menu has five top-level submenus. The about entry is found by the id "about"
// anywhere inside it.
json about_entry(Groups& f) {
  const auto menu = f.value("menu|create_default");
  EXPECT_EQ(menu["kind"], "menu");
  std::vector<std::string> titles;
  for (const auto& sub : f.value("menu|items", {{"rid", menu["rid"]}})) titles.push_back(sub["text"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  return f.value("menu|get", {{"rid", menu["rid"]}, {"id", "about"}});
}

TEST(DefaultMenuAbout, CarriesNameAndVersionAndNeitherAuthorNorCopyrightWhenAbsent) {
  Groups f{{{"Orvelle Retail", "0.1.0", "io.example.app"}, {}}};
  const auto about = about_entry(f);
  EXPECT_EQ(about["text"], "About Orvelle Retail");
  EXPECT_EQ(about["about"], (json{{"name", "Orvelle Retail"}, {"version", "0.1.0"}, {"authors", json::array()},
                                  {"copyright", nullptr}}));
}

TEST(DefaultMenuAbout, NamesThePublisherAsItsOneAuthorAndTheCopyright) {
  Groups f{{{"Orvelle Retail", "0.1.0", "io.example.app", "Orvelle Ltd", "(c) Orvelle"}, {}}};
  EXPECT_EQ(about_entry(f)["about"], (json{{"name", "Orvelle Retail"}, {"version", "0.1.0"},
                                           {"authors", {"Orvelle Ltd"}}, {"copyright", "(c) Orvelle"}}));
}

// The rid, id and window are always present. checked appears only for the Check kind, as flipping
// kind to Normal shows.
TEST(MenuActivation, PayloadNamesTheItemAndTheWindow) {
  MenuNode check;
  check.kind = MenuKind::Check;
  check.rid = 4;
  check.id = "wrap";
  check.checked = true;
  EXPECT_EQ(activation_payload(check, "main"), (json{{"rid", 4}, {"id", "wrap"}, {"window", "main"}, {"checked", true}}));
  check.kind = MenuKind::Normal;
  EXPECT_EQ(activation_payload(check, "main"), (json{{"rid", 4}, {"id", "wrap"}, {"window", "main"}}));
}

}  // namespace
}  // namespace orvelle::shell::testing
