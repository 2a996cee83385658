#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/state/resource_table.hpp"

namespace orvelle::shell {

enum class MenuKind : std::uint8_t { Menu, Submenu, Normal, Check, Icon, Predefined };

// Items whose action the shell carries out itself.
enum class PredefinedItem : std::uint8_t {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  CloseWindow,
  Quit,
  About,
  Hide,
  HideOthers,
  ShowAll,
  Services,
};

struct PredefinedItemInfo {
  PredefinedItem item;
  std::string_view name;
  std::string_view text;
  // Whether this platform has the action; the backend leaves an item without one out of its menus.
  bool native;
};
std::span<const PredefinedItemInfo> predefined_items();
const PredefinedItemInfo& info(PredefinedItem item);

// What the About entry shows.
struct AboutInfo {
  std::string name;
  std::string version;
  std::vector<std::string> authors;
  std::optional<std::string> copyright;
};

// A key with its modifiers, as a menu item's shortcut. "CmdOrCtrl" is Control on this platform.
struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  // "A" to "Z", "0" to "9", "F1" to "F24", a named key ("Space", "Enter", "PageUp", "Plus", ...) or one
  // punctuation character.
  std::string key;
  // As the page wrote it.
  std::string text;
};
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

// A menu, a submenu or an item. Menus and submenus hold items; a submenu is also an item of the menu that
// holds it. An item may sit in several menus, and several times in one, so the menus form a shared graph,
// which the functions below keep free of cycles and walk visiting each node once.
struct MenuNode {
  MenuKind kind = MenuKind::Normal;
  ResourceId rid = 0;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const Image> icon;
  PredefinedItem predefined = PredefinedItem::Separator;
  std::optional<AboutInfo> about;
  // Changed only through insert_items and remove_item, which keep `holders` in step.
  std::vector<std::shared_ptr<MenuNode>> items;
  // The menus that hold this node, once for each place in their items; a holder that is gone expires.
  std::vector<std::weak_ptr<MenuNode>> holders;
};

// Submenus nest at most this deep: far beyond any menu a person can use, as each level opens beside the one
// before, and it bounds the recursion of every walk here and in the backend that builds the widgets.
inline constexpr std::size_t kMaxMenuNesting = 64;
// A menu on show, as a menu bar or a popup, shows at most this many items. An item is shown once for each
// path to it through the graph, as a widget has one parent; so a few dozen distinct items that share each
// other could need millions. Building a bar of this many items, with accelerators, stops the main loop for
// about a tenth of a second, which a rebuild after each change costs again; real menus hold a few hundred.
inline constexpr std::size_t kMaxShownItems = 1000;

std::string_view kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind(std::string_view name);
std::optional<PredefinedItem> predefined_item(std::string_view name);

// What the page learns of a node: {"rid", "id", "kind"} and the fields of its kind.
nlohmann::json describe(const MenuNode& node);

// Which fields a kind has; a command on a field that the node lacks fails with the text of `lacks`.
enum class MenuField : std::uint8_t { Items, Text, Enabled, Checked, Accelerator, Icon };
bool has_field(const MenuNode& node, MenuField field);
std::string lacks(const MenuNode& node, MenuField field);

// Puts `items` into `menu` at `position` (at most its item count). Refuses a top-level menu as an item, a
// submenu that would end up inside itself, nesting deeper than kMaxMenuNesting, and a change after which a
// menu of `shown` (the menus on show) would show more than kMaxShownItems. Costs time linear in the distinct
// nodes below the items, above `menu` and below the menus on show.
std::expected<void, std::string> insert_items(const std::shared_ptr<MenuNode>& menu, std::size_t position,
                                              std::span<const std::shared_ptr<MenuNode>> items,
                                              std::span<const std::shared_ptr<MenuNode>> shown = {});
// Takes the item at `position` (below its item count) out of `menu`.
std::shared_ptr<MenuNode> remove_item(MenuNode& menu, std::size_t position);
// The first node of that id below `menu`, depth first; nullptr when there is none.
std::shared_ptr<MenuNode> find_item(const MenuNode& menu, std::string_view id);
// How many items showing `menu` takes, each counted once for each path to it; kMaxShownItems + 1 stands for
// any number above the bound.
std::size_t shown_items(const MenuNode& menu);
// Refuses to show a menu that would show more than kMaxShownItems.
std::expected<void, std::string> check_showable(const MenuNode& menu);
// How many nodes the walks of this thread have visited so far, each walk counting a node once: what lets a
// test hold every operation to the distinct nodes it reaches.
std::uint64_t menu_nodes_visited();

// The shell's default menu, each node an application resource: File, Edit, View, Window and Help, whose
// About entry shows `about`.
std::shared_ptr<MenuNode> default_menu(Resources& resources, const AboutInfo& about);

// The event that the pages' listeners receive when the user picks an item that is not predefined, with
// {"rid", "id", "window"} and, for a check item, its new "checked" state.
inline constexpr std::string_view kMenuItemEvent = "menu-item-activated";
nlohmann::json activation_payload(const MenuNode& item, std::string_view window);

// A node registered as an application resource, its id the text of its rid when `id` is empty.
std::shared_ptr<MenuNode> add_menu_node(Resources& resources, std::shared_ptr<MenuNode> node);
std::shared_ptr<MenuNode> add_menu_node(Resources& resources, MenuNode node);

}  // namespace orvelle::shell
