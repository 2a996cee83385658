/*
 * Builds and checks the shell's menu graph. Lookup tables turn kinds and predefined items into
 * their names and texts, and parse_accelerator turns a page's shortcut text into an Accelerator.
 * insert_items and remove_item are the only edits of a node's items, and they keep each child's
 * holders in step. An insert runs its cycle and depth checks before it changes anything; it checks
 * the shown-item count after attaching the items and detaches them again when that check fails.
 * Each Walk memoises per node, so a shared subtree costs one visit per walk, and it counts those
 * visits in a thread-local tally; default_menu builds a ready menu of predefined items, each
 * registered as an application resource.
 */
#include "shell/core/state/menu_model.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>

namespace orvelle::shell {
namespace {

using namespace std::string_view_literals;

// Hide, HideOthers, ShowAll and Services act on other applications' windows on some desktops; this one has
// no such actions, so its menus leave them out.
constexpr std::array<PredefinedItemInfo, 17> kPredefined{{
    {PredefinedItem::Separator, "separator", "", true},
    {PredefinedItem::Copy, "copy", "Copy", true},
    {PredefinedItem::Cut, "cut", "Cut", true},
    {PredefinedItem::Paste, "paste", "Paste", true},
    {PredefinedItem::SelectAll, "select_all", "Select All", true},
    {PredefinedItem::Undo, "undo", "Undo", true},
    {PredefinedItem::Redo, "redo", "Redo", true},
    {PredefinedItem::Minimize, "minimize", "Minimize", true},
    {PredefinedItem::Maximize, "maximize", "Maximize", true},
    {PredefinedItem::Fullscreen, "fullscreen", "Toggle Full Screen", true},
    {PredefinedItem::CloseWindow, "close_window", "Close Window", true},
    {PredefinedItem::Quit, "quit", "Quit", true},
    {PredefinedItem::About, "about", "About", true},
    {PredefinedItem::Hide, "hide", "Hide", false},
    {PredefinedItem::HideOthers, "hide_others", "Hide Others", false},
    {PredefinedItem::ShowAll, "show_all", "Show All", false},
    {PredefinedItem::Services, "services", "Services", false},
}};

// `article` is the kind's name with its indefinite article, as lacks puts it into error text.
struct KindInfo {
  MenuKind kind;
  std::string_view name;
  std::string_view article;
};
// kind_info indexes this array by the enum's value, so the rows must stay in MenuKind's
// declaration order; the names are what kind_name and menu_kind translate.
constexpr std::array<KindInfo, 6> kKinds{{
    {MenuKind::Menu, "menu", "a menu"},
    {MenuKind::Submenu, "submenu", "a submenu"},
    {MenuKind::Normal, "normal", "a normal item"},
    {MenuKind::Check, "check", "a check item"},
    {MenuKind::Icon, "icon", "an icon item"},
    {MenuKind::Predefined, "predefined", "a predefined item"},
}};

// Example: MenuKind::Check has value 3 and reads the row "check", "a check item".
const KindInfo& kind_info(MenuKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// Wording for the error text of lacks; the final return is reached only by a value outside the
// enum.
std::string_view field_name(MenuField field) {
  switch (field) {
    case MenuField::Items:
      return "items";
    case MenuField::Text:
      return "text";
    case MenuField::Enabled:
      return "enabled state";
    case MenuField::Checked:
      return "checked state";
    case MenuField::Accelerator:
      return "accelerator";
    case MenuField::Icon:
      return "icon";
  }
  return "";
}

// Lower-cases ASCII letters only; the cast to unsigned char keeps tolower defined for bytes above
// 127.
std::string lower(std::string_view text) {
  std::string out{text};
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct NamedKey {
  std::string_view spelling;
  std::string_view key;
};
// Several spellings can give one key: "return" and "enter" both give "Enter". Spellings are
// matched after lower-casing, so "PageUp" works as "pageup".
constexpr std::array<NamedKey, 21> kNamedKeys{{
    {"space", "Space"},       {"tab", "Tab"},           {"enter", "Enter"},     {"return", "Enter"},
    {"escape", "Escape"},     {"esc", "Escape"},        {"backspace", "Backspace"}, {"delete", "Delete"},
    {"del", "Delete"},        {"insert", "Insert"},     {"home", "Home"},       {"end", "End"},
    {"pageup", "PageUp"},     {"pagedown", "PageDown"}, {"up", "Up"},           {"down", "Down"},
    {"left", "Left"},         {"right", "Right"},       {"plus", "Plus"},       {"minus", "Minus"},
    {"backquote", "`"},
}};
// Characters that are keys as written; "+" is left out because parse_accelerator splits on it, and
// the spelling "plus" names that key instead.
constexpr std::string_view kPunctuation = ",./;'[]\\`=-";

// The key's canonical name, or nothing when the token is no key.
std::optional<std::string> key_name(std::string_view token) {
  // Examples: "q" gives "Q", "7" gives "7", "f12" gives "F12".
  const std::string word = lower(token);
  if (word.size() == 1) {
    const char c = word[0];
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if ((c >= '0' && c <= '9') || kPunctuation.find(c) != std::string_view::npos) return word;
  }
  // Function keys are "f" followed by one or two digits, at most 24 and without a leading zero:
  // "f0", "f01" and "f25" fall through to the named keys and, matching none, yield nothing.
  if (word.size() >= 2 && word.size() <= 3 && word[0] == 'f' &&
      std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int number = std::stoi(word.substr(1));
    if (number >= 1 && number <= 24 && word[1] != '0') return "F" + std::to_string(number);
  }
  for (const auto& named : kNamedKeys) {
    if (named.spelling == word) return std::string{named.key};
  }
  return std::nullopt;
}

// Sets the flag that a modifier word names and reports whether the token was one; every "or"
// spelling sets control only, and a repeated modifier just sets its flag again.
bool apply_modifier(Accelerator& a, std::string_view token) {
  const std::string word = lower(token);
  if (word == "ctrl" || word == "control" || word == "cmdorctrl" || word == "commandorcontrol" ||
      word == "cmdorcontrol" || word == "commandorctrl") {
    a.control = true;
  } else if (word == "shift") {
    a.shift = true;
  } else if (word == "alt" || word == "option") {
    a.alt = true;
  } else if (word == "super" || word == "meta" || word == "cmd" || word == "command") {
    a.super = true;
  } else {
    return false;
  }
  return true;
}

// Strips spaces only, so "Ctrl + S" parses like "Ctrl+S" while a tab stays part of its token.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Counts first visits across every walk on this thread, for menu_nodes_visited; being
// thread_local, it keeps the counts of different threads apart.
thread_local std::uint64_t visits = 0;

// Each walk below visits a node once, remembering what it found there. None recurses deeper than the graph
// nests, which insert_items bounds; `level` holds them to that bound even so.
template <class Found>
class Walk {
 public:
  // The remembered result of `node`, or nothing on the first visit, which marks the node as visited.
  std::optional<Found> seen(const MenuNode& node) {
    // try_emplace stores a default value on the first visit, so a node revisited before its result
    // is remembered reads false or 0.
    const auto [at, first] = memo_.try_emplace(&node);
    if (!first) return at->second;
    ++visits;
    return std::nullopt;
  }
  // Returns the stored value so that a caller can record and return in one step.
  Found remember(const MenuNode& node, Found found) { return memo_[&node] = found; }

 private:
  std::unordered_map<const MenuNode*, Found> memo_;
};

// True once a walk is more than kMaxMenuNesting + 1 levels below where it started; each walk then
// stops recursing and returns a value that counts as too deep.
bool beyond(std::size_t level) { return level > kMaxMenuNesting + 1; }

// Whether `target` is `node` or below it.
bool reaches(const MenuNode& node, const MenuNode& target, Walk<bool>& walk, std::size_t level = 0) {
  // Checked before the memo, so the target itself is found whatever order the nodes are visited
  // in.
  if (&node == &target) return true;
  if (const auto found = walk.seen(node)) return *found;
  // A path too deep to follow counts as reaching the target, so insert_items refuses the item
  // rather than accept one it has not checked.
  if (beyond(level)) return walk.remember(node, true);
  for (const auto& item : node.items) {
    if (reaches(*item, target, walk, level + 1)) return walk.remember(node, true);
  }
  return walk.remember(node, false);
}

// How many menus nest on the deepest path down from `node`, `node` included when it holds items.
std::size_t nesting_below(const MenuNode& node, Walk<std::size_t>& walk, std::size_t level = 0) {
  // A node without the Items field ends the path at 0 and is neither memoised nor counted as a
  // visit.
  if (!has_field(node, MenuField::Items)) return 0;
  if (const auto found = walk.seen(node)) return *found;
  // Returning `level`, which is above kMaxMenuNesting here, makes the depth check in insert_items
  // fail.
  if (beyond(level)) return walk.remember(node, level);
  std::size_t deepest = 0;
  // Example: a submenu that holds a submenu of normal items: the inner one gives 0 + 1 = 1, the
  // outer 1 + 1 = 2.
  for (const auto& item : node.items) deepest = std::max(deepest, nesting_below(*item, walk, level + 1));
  return walk.remember(node, deepest + 1);
}

// How many menus nest on the deepest path from a menu that holds nothing down to `node`, `node` left out.
std::size_t nesting_above(MenuNode& node, Walk<std::size_t>& walk, std::size_t level = 0) {
  if (const auto found = walk.seen(node)) return *found;
  // Drops holders that are gone before they are counted; this is why the walk takes a non-const
  // node.
  std::erase_if(node.holders, [](const std::weak_ptr<MenuNode>& holder) { return holder.expired(); });
  if (beyond(level)) return walk.remember(node, level);
  std::size_t deepest = 0;
  for (const auto& holder : node.holders) {
    // Each living holder adds one level to its own depth. Example: a submenu held only by a
    // top-level menu that has no holders gives 1 + 0 = 1.
    if (const auto menu = holder.lock()) deepest = std::max(deepest, 1 + nesting_above(*menu, walk, level + 1));
  }
  return walk.remember(node, deepest);
}

// Items shown below `node`, up to one more than the bound.
std::size_t shown_below(const MenuNode& node, Walk<std::size_t>& walk, std::size_t level = 0) {
  // Counts stop growing at kOver, so a huge number of paths cannot overflow and any excess reads
  // as kOver.
  constexpr std::size_t kOver = kMaxShownItems + 1;
  if (node.items.empty()) return 0;
  if (const auto found = walk.seen(node)) return *found;
  // A path too deep counts as too many items, which makes the check fail.
  if (beyond(level)) return walk.remember(node, kOver);
  std::size_t shown = 0;
  // Each item counts itself plus everything it shows. Example: a submenu of 3 normal items gives
  // 3, and a menu holding that submenu twice gives 2 × (1 + 3) = 8, the second copy reusing the
  // memoised count.
  for (const auto& item : node.items) shown = std::min(kOver, shown + 1 + shown_below(*item, walk, level + 1));
  return walk.remember(node, shown);
}

// Tests each item's id, then searches below that item before the next one, so a match deep inside
// an earlier item wins over a later sibling; a branch past the depth cut-off yields nullptr.
std::shared_ptr<MenuNode> first_of_id(const MenuNode& menu, std::string_view id, Walk<bool>& walk,
                                      std::size_t level = 0) {
  // A node visited before held no node of that id, else the walk would have ended there.
  if (walk.seen(menu) || beyond(level)) return nullptr;
  for (const auto& item : menu.items) {
    if (item->id == id) return item;
    if (auto found = first_of_id(*item, id, walk, level + 1)) return found;
  }
  return nullptr;
}

std::string shows_too_many(const MenuNode& menu) {
  return "menu " + std::to_string(menu.rid) + " would show more than " + std::to_string(kMaxShownItems) + " items";
}

// Inserts with no checks: insert_items calls it after its own, and default_menu on nodes it has
// just built. Each item records `menu` once per placement, so an item placed twice holds two
// entries.
void attach(const std::shared_ptr<MenuNode>& menu, std::size_t position,
            std::span<const std::shared_ptr<MenuNode>> items) {
  // `position` must be at most the item count; insert_items checks this first.
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
  for (const auto& item : items) item->holders.push_back(menu);
}

// Makes a new node on each call, so every separator is a resource of its own. The id is the table
// name, such as "copy", and the text is the table text or, with `about`, "About " followed by the
// application name.
std::shared_ptr<MenuNode> add_predefined(Resources& resources, PredefinedItem item, const AboutInfo* about = nullptr) {
  MenuNode node;
  node.kind = MenuKind::Predefined;
  node.predefined = item;
  node.id = info(item).name;
  node.text = about ? "About " + about->name : std::string{info(item).text};
  if (about) node.about = *about;
  return add_menu_node(resources, std::move(node));
}

}  // namespace

std::span<const PredefinedItemInfo> predefined_items() { return kPredefined; }

// Every PredefinedItem has a row in kPredefined, so the search always lands on one.
const PredefinedItemInfo& info(PredefinedItem item) {
  return *std::ranges::find(kPredefined, item, &PredefinedItemInfo::item);
}

std::string_view kind_name(MenuKind kind) { return kind_info(kind).name; }

// Matching is exact and case-sensitive; an unknown name gives nothing.
std::optional<MenuKind> menu_kind(std::string_view name) {
  const auto found = std::ranges::find(kKinds, name, &KindInfo::name);
  if (found == kKinds.end()) return std::nullopt;
  return found->kind;
}

std::optional<PredefinedItem> predefined_item(std::string_view name) {
  const auto found = std::ranges::find(kPredefined, name, &PredefinedItemInfo::name);
  if (found == kPredefined.end()) return std::nullopt;
  return found->item;
}

// Splits on "+", trims each part and reads it as a modifier first, else as a key. Examples:
// "Ctrl+Shift+S" sets control and shift with key "S"; "Ctrl+" fails with an empty part, and "A+B"
// with more than one key.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  const auto invalid = [&](std::string_view why) {
    return std::unexpected("the accelerator \"" + std::string{text} + "\" is not valid: " + std::string{why});
  };
  Accelerator a;
  a.text = text;
  // `at` can go one past the last "+", so text ending in "+" still yields a final, empty token,
  // and empty text yields one empty token; both fail.
  for (std::size_t at = 0; at <= text.size();) {
    const auto end = std::min(text.find('+', at), text.size());
    const std::string_view token = trim(text.substr(at, end - at));
    at = end + 1;
    if (token.empty()) return invalid("it has an empty part");
    if (apply_modifier(a, token)) continue;
    auto key = key_name(token);
    if (!key) return invalid("\"" + std::string{token} + "\" is neither a key nor a modifier");
    if (!a.key.empty()) return invalid("it names more than one key");
    a.key = std::move(*key);
  }
  // Reached by text of modifiers only, such as "Ctrl+Shift".
  if (a.key.empty()) return invalid("it names no key");
  return a;
}

// Only menus and submenus hold items; every node but a top-level menu or a separator has text and
// an enabled state. Only check items have a checked state, only normal, check and icon items take
// accelerators, and only icon items have an icon.
bool has_field(const MenuNode& node, MenuField field) {
  const bool item = node.kind != MenuKind::Menu;
  const bool separator = node.kind == MenuKind::Predefined && node.predefined == PredefinedItem::Separator;
  const bool plain = node.kind == MenuKind::Normal || node.kind == MenuKind::Check || node.kind == MenuKind::Icon;
  switch (field) {
    case MenuField::Items:
      return node.kind == MenuKind::Menu || node.kind == MenuKind::Submenu;
    case MenuField::Text:
    case MenuField::Enabled:
      return item && !separator;
    case MenuField::Checked:
      return node.kind == MenuKind::Check;
    case MenuField::Accelerator:
      return plain;
    case MenuField::Icon:
      return node.kind == MenuKind::Icon;
  }
  return false;
}

// Example: asking a separator with rid 5 for its text gives "resource 5 is a predefined item,
// which has no text".
std::string lacks(const MenuNode& node, MenuField field) {
  return "resource " + std::to_string(node.rid) + " is " + std::string{kind_info(node.kind).article} +
         ", which has no " + std::string{field_name(field)};
}

// Writes only the fields the kind has, so a normal item shows no "checked". A missing accelerator
// or icon shows as null, and an icon shows only its size.
nlohmann::json describe(const MenuNode& node) {
  nlohmann::json out{{"rid", node.rid}, {"id", node.id}, {"kind", kind_name(node.kind)}};
  if (node.kind == MenuKind::Predefined) out["item"] = info(node.predefined).name;
  if (has_field(node, MenuField::Text)) out["text"] = node.text;
  if (has_field(node, MenuField::Enabled)) out["enabled"] = node.enabled;
  if (has_field(node, MenuField::Checked)) out["checked"] = node.checked;
  if (has_field(node, MenuField::Accelerator)) {
    out["accelerator"] = node.accelerator ? nlohmann::json(node.accelerator->text) : nlohmann::json(nullptr);
  }
  if (has_field(node, MenuField::Icon)) {
    out["icon"] = node.icon ? nlohmann::json{{"width", node.icon->width}, {"height", node.icon->height}}
                            : nlohmann::json(nullptr);
  }
  if (node.about) {
    out["about"] = {{"name", node.about->name},
                    {"version", node.about->version},
                    {"authors", node.about->authors},
                    {"copyright", node.about->copyright ? nlohmann::json(*node.about->copyright) : nullptr}};
  }
  return out;
}

std::expected<void, std::string> insert_items(const std::shared_ptr<MenuNode>& menu, std::size_t position,
                                              std::span<const std::shared_ptr<MenuNode>> items,
                                              std::span<const std::shared_ptr<MenuNode>> shown) {
  if (!has_field(*menu, MenuField::Items)) return std::unexpected(lacks(*menu, MenuField::Items));
  if (position > menu->items.size()) {
    return std::unexpected("position " + std::to_string(position) + " is past the end of menu " +
                           std::to_string(menu->rid) + ", which has " + std::to_string(menu->items.size()) + " items");
  }
  // One walk serves every item, since all of them look for the same target; an item met twice
  // reuses its answer.
  Walk<bool> below;
  for (const auto& item : items) {
    if (item->kind == MenuKind::Menu) {
      return std::unexpected("resource " + std::to_string(item->rid) +
                             " is a menu, which cannot be an item of another menu");
    }
    // The item is `menu` or holds it somewhere below, so inserting it would make a cycle.
    if (reaches(*item, *menu, below)) {
      return std::unexpected("submenu " + std::to_string(item->rid) + " cannot be put inside itself");
    }
  }
  Walk<std::size_t> up;
  Walk<std::size_t> down;
  // Computed once, as every item goes under the same menu.
  const std::size_t above = nesting_above(*menu, up);
  for (const auto& item : items) {
    // The depth above `menu`, plus `menu` itself, plus the depth inside the item. Example: a
    // top-level menu with no holders receiving a submenu of normal items gives 0 + 1 + 1 = 2.
    if (above + 1 + nesting_below(*item, down) > kMaxMenuNesting) {
      return std::unexpected("submenu " + std::to_string(item->rid) +
                             " cannot be put there: menus would nest more than " + std::to_string(kMaxMenuNesting) +
                             " levels deep");
    }
  }
  // Every refusal so far has left `menu` untouched; the count of shown items can only be taken on
  // the changed graph, so the items are attached first.
  attach(menu, position, items);
  Walk<std::size_t> showing;
  for (const auto& on_show : shown) {
    if (shown_below(*on_show, showing) > kMaxShownItems) {
      // Detaches the new items from the last back to the first, each at its own index, which
      // leaves items and holders as they were before the insert.
      for (std::size_t i = items.size(); i > 0; --i) (void)remove_item(*menu, position + i - 1);
      return std::unexpected(shows_too_many(*on_show));
    }
  }
  return {};
}

// Takes away one holder entry for `menu`, matching the one placement removed, so other placements
// of the same item in `menu` keep theirs; expired holders are dropped on the way.
std::shared_ptr<MenuNode> remove_item(MenuNode& menu, std::size_t position) {
  auto item = std::move(menu.items[position]);
  menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(position));
  auto& holders = item->holders;
  std::erase_if(holders, [](const std::weak_ptr<MenuNode>& holder) { return holder.expired(); });
  const auto entry = std::ranges::find_if(holders, [&](const auto& holder) { return holder.lock().get() == &menu; });
  if (entry != holders.end()) holders.erase(entry);
  return item;
}

std::shared_ptr<MenuNode> find_item(const MenuNode& menu, std::string_view id) {
  // A fresh walk per search, so nodes seen in an earlier search are searched again.
  Walk<bool> walk;
  return first_of_id(menu, id, walk);
}

std::size_t shown_items(const MenuNode& menu) {
  Walk<std::size_t> walk;
  return shown_below(menu, walk);
}

std::expected<void, std::string> check_showable(const MenuNode& menu) {
  if (shown_items(menu) > kMaxShownItems) return std::unexpected(shows_too_many(menu));
  return {};
}

std::uint64_t menu_nodes_visited() { return visits; }

// Example: a check item with rid 4, id "dark" and checked true, picked in window "main", gives
// {"rid": 4, "id": "dark", "window": "main", "checked": true}.
nlohmann::json activation_payload(const MenuNode& item, std::string_view window) {
  nlohmann::json payload{{"rid", item.rid}, {"id", item.id}, {"window", window}};
  if (item.kind == MenuKind::Check) payload["checked"] = item.checked;
  return payload;
}

// The rid comes from the application table. Example: a node with an empty id that is given rid 7
// gets the id "7".
std::shared_ptr<MenuNode> add_menu_node(Resources& resources, std::shared_ptr<MenuNode> node) {
  node->rid = resources.add_app(node);
  if (node->id.empty()) node->id = std::to_string(node->rid);
  return node;
}

std::shared_ptr<MenuNode> add_menu_node(Resources& resources, MenuNode node) {
  return add_menu_node(resources, std::make_shared<MenuNode>(std::move(node)));
}

// Creates every node through add_menu_node, each item before the submenu that holds it, so the
// top-level menu "default" gets its rid last; each submenu holds fresh predefined nodes, and Help
// holds only About.
std::shared_ptr<MenuNode> default_menu(Resources& resources, const AboutInfo& about) {
  // Registers the node, then attaches its items directly without the checks in insert_items; the
  // shallow, fixed tree built here passes them.
  const auto holding = [&resources](MenuKind kind, std::string id, std::string text,
                                    std::vector<std::shared_ptr<MenuNode>> items) {
    MenuNode node;
    node.kind = kind;
    node.id = std::move(id);
    node.text = std::move(text);
    auto shared = add_menu_node(resources, std::move(node));
    attach(shared, 0, items);
    return shared;
  };
  const auto submenu = [&](std::string id, std::string text, std::initializer_list<PredefinedItem> items,
                           std::shared_ptr<MenuNode> extra = nullptr) {
    std::vector<std::shared_ptr<MenuNode>> nodes;
    for (const auto item : items) nodes.push_back(add_predefined(resources, item));
    if (extra) nodes.push_back(std::move(extra));
    return holding(MenuKind::Submenu, std::move(id), std::move(text), std::move(nodes));
  };
  using enum PredefinedItem;
  return holding(MenuKind::Menu, "default", "",
                 {
                     submenu("file", "File", {CloseWindow, Quit}),
                     submenu("edit", "Edit", {Undo, Redo, Separator, Cut, Copy, Paste, Separator, SelectAll}),
                     submenu("view", "View", {Fullscreen}),
                     submenu("window", "Window", {Minimize, Maximize, Separator, CloseWindow}),
                     submenu("help", "Help", {}, add_predefined(resources, About, &about)),
                 });
}

}  // namespace orvelle::shell
