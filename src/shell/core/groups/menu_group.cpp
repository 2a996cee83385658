/*
 * Serves the menu group. Menus and items are MenuNode objects, held as shared pointers among the
 * app-wide resources, and every command names them by resource id. "new" and "create_default"
 * register nodes. The inserters, "remove" and "remove_at" change a menu's item list, and getters
 * and setters read or change one field. The menu-bar commands hand a showable menu to the host.
 * Handlers that touch a field or an item list first check that the node's kind carries it.
 * Setters, inserters and removals then call the host's menus_changed. One Menus state, made in
 * add_menu_handlers, is shared by all the handlers.
 */
#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

using call_args::Read;
using Node = std::shared_ptr<MenuNode>;
using Changed = std::expected<void, std::string>;

// The menu state one handler works on.
struct Menus {
  // Shows menu bars and popups, gives the current menu bars to the inserters, and is told through
  // menus_changed after each change.
  AppHost& host;
  // Menu nodes are found here app-wide through find_app, while icon images are looked up under the
  // caller's web view label.
  Resources& resources;
  // Copied into every predefined About item made by "new", and passed to default_menu by
  // "create_default".
  AboutInfo about;
};
using MenusPtr = std::shared_ptr<Menus>;

// Handlers that only change state answer JSON null.
nlohmann::json done() { return nullptr; }

// An id that exists but holds some other resource, such as an image, gets its own error, separate
// from an id that is not found at all.
Read<Node> node_of(const Resources& resources, ResourceId rid) {
  const Resource* resource = resources.find_app(rid);
  if (!resource) return std::unexpected(resource_not_found(rid));
  const auto* node = std::get_if<Node>(resource);
  // The error names the id, so the caller can tell which argument pointed at the wrong resource.
  if (!node) return std::unexpected("resource " + std::to_string(rid) + " is not a menu or a menu item");
  return *node;
}

// Reads the id from "rid" unless another name is given; "remove" uses this to read its "item"
// argument.
Read<Node> node_arg(const Resources& resources, const nlohmann::json& args, std::string_view name = "rid") {
  return call_args::number(args, name) | and_then([&](ResourceId rid) { return node_of(resources, rid); });
}

// Like node_arg, but also rejects a node whose kind lacks `field`. This way getters and setters
// never read or write a field their node's kind does not carry.
Read<Node> node_with(const Resources& resources, const nlohmann::json& args, MenuField field) {
  return node_arg(resources, args) | and_then([field](Node node) -> Read<Node> {
           if (!has_field(*node, field)) return std::unexpected(lacks(*node, field));
           return node;
         });
}

// One item id or a list of them.
Read<std::vector<Node>> items_arg(const Resources& resources, const nlohmann::json& args) {
  const auto* value = call_args::field(args, "items");
  if (!value) return std::unexpected(call_args::missing("items"));
  // A single id is wrapped in a one-element list, so {"items": 7} and {"items": [7]} are read the
  // same way.
  const nlohmann::json list = value->is_array() ? *value : nlohmann::json::array({*value});
  std::vector<Node> items;
  for (const auto& rid : list) {
    const auto number = call_args::whole_number(rid);
    // The value must be a whole number that fits ResourceId before the narrowing cast. Any entry
    // that is fractional, not a number or too large fails the whole list.
    if (!number || *number > std::numeric_limits<ResourceId>::max()) {
      return std::unexpected(call_args::wrong_type("items", "a resource id or a list of resource ids"));
    }
    // Ids are resolved in order and the first bad one stops the read, so nothing is inserted from
    // a list that is only partly valid.
    auto node = node_of(resources, static_cast<ResourceId>(*number));
    if (!node) return std::unexpected(std::move(node.error()));
    items.push_back(std::move(*node));
  }
  return items;
}

Read<std::size_t> position_arg(const nlohmann::json& args) {
  // The position is read as an unsigned 32-bit number and widened for indexing. Only "remove_at"
  // checks it against the item count here; "insert" passes it straight to insert_items.
  return call_args::number(args, "position") | transform([](std::uint32_t position) { return std::size_t{position}; });
}

// An icon given by the resource id of an image of the caller's web view.
Read<std::shared_ptr<const Image>> icon_arg(const Resources& resources, const CheckedCall& call,
                                            const nlohmann::json& args) {
  // The image is looked up under the caller's web view label, which is the label the image group's
  // "new" registers images under. An icon therefore has to come from an image made through that
  // same web view.
  return call_args::number(args, "icon") |
         and_then([&](ResourceId rid) { return resources.image(call.caller.webviewLabel, rid); });
}

// Builds the error for an option that the node's kind does not carry, naming both the option and
// the kind.
std::string not_applicable(std::string_view option, MenuKind kind) {
  return "the option " + std::string{option} + " does not apply to the menu kind \"" + std::string{kind_name(kind)} +
         "\"";
}

// A node of `kind`; a predefined item also takes which one it is, and its text, from the options.
Read<MenuNode> node_of_kind(const Menus& menus, MenuKind kind, const nlohmann::json& options) {
  // Every node starts from a default MenuNode; only the kind is set here, and the options fill in
  // the rest later.
  MenuNode node;
  node.kind = kind;
  if (kind != MenuKind::Predefined) {
    // A kind that is not predefined rejects an "item" option rather than ignoring it.
    if (call_args::field(options, "item")) return std::unexpected(not_applicable("item", kind));
    return node;
  }
  return call_args::text(options, "item") | and_then([&](const std::string& item) -> Read<MenuNode> {
           const auto predefined = predefined_item(item);
           if (!predefined) return std::unexpected("there is no predefined menu item \"" + item + "\"");
           node.predefined = *predefined;
           node.text = info(*predefined).text;
           // An item that predefined_item maps to About takes the app's about details. Its text
           // becomes "About " plus the app name, which replaces the default text taken from info()
           // on the line above.
           if (*predefined == PredefinedItem::About) {
             node.about = menus.about;
             node.text = "About " + menus.about.name;
           }
           return std::move(node);
         });
}

// The options of "new" that set fields, each read only where the kind has its field; gives the items that
// the options list.
Read<std::vector<Node>> apply_options(MenuNode& node, const Menus& menus, const CheckedCall& call,
                                      const nlohmann::json& options) {
  struct Option {
    std::string_view name;
    MenuField field;
  };
  // All six options are checked against the kind before any of them is read. An option the kind
  // cannot carry therefore fails the call before a field is written.
  for (const auto& option : {Option{"text", MenuField::Text}, Option{"enabled", MenuField::Enabled},
                             Option{"checked", MenuField::Checked}, Option{"accelerator", MenuField::Accelerator},
                             Option{"icon", MenuField::Icon}, Option{"items", MenuField::Items}}) {
    if (call_args::field(options, option.name) && !has_field(node, option.field)) {
      return std::unexpected(not_applicable(option.name, node.kind));
    }
  }
  // Runs only once all four values have been read cleanly. "enabled" defaults to true and
  // "checked" to false when they are absent. The text set by node_of_kind, such as a predefined
  // item's text, is kept unless "text" is given.
  const auto fields = [&node](const std::optional<std::string>& text, std::optional<bool> enabled,
                              std::optional<bool> checked, const std::optional<std::string>& accelerator) -> Changed {
    if (text) node.text = *text;
    node.enabled = enabled.value_or(true);
    node.checked = checked.value_or(false);
    // The accelerator is parsed here. A text that parse_accelerator rejects fails the call, even
    // though text, enabled and checked have already been written to the local node.
    if (!accelerator) return {};
    return parse_accelerator(*accelerator) | transform([&node](Accelerator a) { node.accelerator = std::move(a); });
  };
  // The icon is read only when the option is present; otherwise node.icon stays as it was.
  const auto icon = [&]() -> Changed {
    if (!call_args::field(options, "icon")) return {};
    return icon_arg(menus.resources, call, options) |
           transform([&node](std::shared_ptr<const Image> image) { node.icon = std::move(image); });
  };
  // Returns the listed nodes without inserting them. new_node inserts them only after the new node
  // has been put into a shared pointer.
  const auto items = [&]() -> Read<std::vector<Node>> {
    if (!call_args::field(options, "items")) return std::vector<Node>{};
    return items_arg(menus.resources, options);
  };
  // The steps run in order: the four plain values, then the icon, then the items. Each and_then
  // step runs only if everything before it succeeded.
  return call_args::all(call_args::optional_text(options, "text"), call_args::optional_flag(options, "enabled"),
                        call_args::optional_flag(options, "checked"),
                        call_args::optional_text(options, "accelerator")) |
         and_then(call_args::spread(fields)) | and_then(icon) | and_then(items);
}

// A new node from the arguments of "new": {"kind", "options": {"id", "text", "enabled", "checked",
// "accelerator", "icon", "item", "items"}}.
Read<Node> new_node(const Menus& menus, const CheckedCall& call) {
  const auto* given = call_args::field(call.args, "options");
  // A missing "options" is treated as an empty object, so a "new" call with only "kind" makes a
  // node with default fields.
  const nlohmann::json options = given ? *given : nlohmann::json::object();
  return call_args::text(call.args, "kind") | and_then([&](const std::string& name) -> Read<MenuNode> {
           const auto kind = menu_kind(name);
           if (!kind) return std::unexpected("there is no menu kind \"" + name + "\"");
           // The kind name is checked before the type of "options". An unknown kind is reported
           // even when the options are malformed too.
           if (given && !given->is_object()) return std::unexpected(call_args::wrong_type("options", "an object"));
           return node_of_kind(menus, *kind, options);
         }) |
         and_then([&options](MenuNode n) {
           // A missing "id" becomes the empty string.
           return call_args::optional_text(options, "id") | transform([&n](const std::optional<std::string>& id) {
                    n.id = id.value_or("");
                    return std::move(n);
                  });
         }) |
         and_then([&](MenuNode n) {
           return apply_options(n, menus, call, options) | and_then([&](const std::vector<Node>& listed) {
                    // Registered only once every option has been read and the items are in, so a failed call
                    // leaves no resource behind.
                    auto node = std::make_shared<MenuNode>(std::move(n));
                    // When no items are listed, insert_items is skipped; otherwise the listed
                    // items go in starting at position 0.
                    const auto filled = listed.empty() ? Changed{} : insert_items(node, 0, listed);
                    // add_menu_node registers the node, and the node it returns is what "new"
                    // describes in its answer.
                    return filled | transform([&] { return add_menu_node(menus.resources, std::move(node)); });
                  });
         });
}

// Adds a handler that changes one field of a node, then brings what shows menus up to date.
template <class Change>
void setter(CommandGroup& group, std::string_view command, const MenusPtr& menus, MenuField field, Change change,
            std::source_location where = std::source_location::current()) {
  group.handle(
      command,
      [menus, field, change](const CheckedCall& call) {
        // The kind check and the change both run before menus_changed. The host is notified only
        // when the change succeeds, and a node of the wrong kind is never altered.
        return node_with(menus->resources, call.args, field) |
               and_then([&](const Node& node) { return change(*node, call); }) | transform([&] {
                 menus->host.menus_changed();
                 return done();
               });
      },
      where);
}

// Adds a handler that puts items into a menu at the position that `where` picks.
template <class Where>
void inserter(CommandGroup& group, std::string_view command, const MenusPtr& menus, Where at,
              std::source_location where = std::source_location::current()) {
  group.handle(
      command,
      [menus, at](const CheckedCall& call) {
        // Reads the menu from "rid" and the items from "items" before the position callback runs.
        // An insert with bad items therefore fails before its position is read.
        return call_args::all(node_arg(menus->resources, call.args), items_arg(menus->resources, call.args)) |
               and_then(call_args::spread([&](const Node& menu, const std::vector<Node>& items) {
                 return at(*menu, call.args) | and_then([&](std::size_t position) {
                          // Unlike the fill in new_node, insertion into an existing menu also
                          // hands insert_items the host's current menu bars.
                          return insert_items(menu, position, items, menus->host.menu_bars());
                        });
               })) |
               transform([&] {
                 menus->host.menus_changed();
                 return done();
               });
      },
      where);
}

// Adds a handler that answers one field of a node after the kind check. Unlike setter, it leaves
// the host unnotified.
template <class Query>
void getter(CommandGroup& group, std::string_view command, const MenusPtr& menus, MenuField field, Query query,
            std::source_location where = std::source_location::current()) {
  group.handle(
      command,
      [menus, field, query](const CheckedCall& call) {
        return node_with(menus->resources, call.args, field) |
               transform([&](const Node& node) { return query(*node); });
      },
      where);
}

// The window a menu command addresses: its "window" argument, else the caller's own.
Read<std::string> window_arg(const CheckedCall& call) {
  return call_args::optional_text(call.args, "window") | transform([&](const std::optional<std::string>& window) {
           // A missing "window" falls back to the caller's own window label rather than failing.
           return window.value_or(std::string{call.caller.windowLabel});
         });
}

Read<std::optional<LogicalPosition>> position_in_window(const nlohmann::json& args) {
  const auto* at = call_args::field(args, "at");
  // Without "at" there is no position, and popup_menu receives an empty optional.
  if (!at) return std::optional<LogicalPosition>{};
  // The object and its numeric x and y are checked here, so that a wrong shape is reported against
  // "at" as a whole. coordinate then reports its own errors under the names "at.x" and "at.y".
  if (!at->is_object() || !at->contains("x") || !(*at)["x"].is_number() || !at->contains("y") ||
      !(*at)["y"].is_number()) {
    return std::unexpected(call_args::wrong_type("at", "an object with the numbers x and y"));
  }
  return call_args::all(call_args::coordinate(*at, "x", "at.x"), call_args::coordinate(*at, "y", "at.y")) |
         transform(call_args::spread([](double x, double y) {
           return std::optional<LogicalPosition>{{x, y}};
         }));
}

Read<Node> showable(Node node) {
  // Passes the node on only when check_showable accepts it, and passes that check's error on
  // otherwise.
  return check_showable(*node) | transform([&] { return std::move(node); });
}

Read<Node> menu_bar_arg(const Resources& resources, const nlohmann::json& args) {
  return node_arg(resources, args) | and_then([](Node node) -> Read<Node> {
           // Only a node of kind Menu can become a bar, and it must also pass check_showable.
           if (node->kind != MenuKind::Menu) {
             return std::unexpected("resource " + std::to_string(node->rid) + " is a " +
                                    std::string{kind_name(node->kind)} + ", but only a menu can be a menu bar");
           }
           return showable(std::move(node));
         });
}

void add_menu_bar_handlers(CommandGroup& group, const MenusPtr& menus) {
  group.handle("set_as_app_menu", [menus](const CheckedCall& call) {
    // Passes no window, so the host receives an empty optional in place of a window label; the
    // window-menu command below passes one.
    return menu_bar_arg(menus->resources, call.args) |
           and_then([&](const Node& menu) { return menus->host.set_menu_bar(menu, std::nullopt); }) | transform(done);
  });
  // The window defaults to the caller's own window through window_arg.
  group.handle("set_as_window_menu", [menus](const CheckedCall& call) {
    return call_args::all(menu_bar_arg(menus->resources, call.args), window_arg(call)) |
           and_then(call_args::spread(
               [&](const Node& menu, const std::string& window) { return menus->host.set_menu_bar(menu, window); })) |
           transform(done);
  });
  // The application-wide window and help menus exist only on another desktop; here these check their
  // argument and change nothing.
  for (const std::string_view command : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
    group.handle(command, [menus](const CheckedCall& call) {
      // These commands still reject a node that is not a submenu, and answer null for one that is.
      return node_arg(menus->resources, call.args) | and_then([](const Node& node) -> CommandResult {
               if (node->kind != MenuKind::Submenu) {
                 return std::unexpected("resource " + std::to_string(node->rid) + " is not a submenu");
               }
               return done();
             });
    });
  }
  group.handle("popup", [menus](const CheckedCall& call) {
    // Requires a node that carries items and passes check_showable. The window defaults to the
    // caller's own, and the position is optional.
    return call_args::all(node_with(menus->resources, call.args, MenuField::Items) | and_then(showable),
                          window_arg(call), position_in_window(call.args)) |
           and_then(call_args::spread(
               [&](const Node& menu, const std::string& window, const std::optional<LogicalPosition>& at) {
                 return menus->host.popup_menu(menu, window, at);
               })) |
           transform(done);
  });
}

void add_item_handlers(CommandGroup& group, const MenusPtr& menus) {
  // Each getter answers its field directly as a JSON value.
  getter(group, "text", menus, MenuField::Text, [](const MenuNode& n) { return nlohmann::json(n.text); });
  getter(group, "is_enabled", menus, MenuField::Enabled, [](const MenuNode& n) { return nlohmann::json(n.enabled); });
  getter(group, "is_checked", menus, MenuField::Checked, [](const MenuNode& n) { return nlohmann::json(n.checked); });
  // Setters need no kind checks of their own, because setter checks the field before calling the
  // change.
  setter(group, "set_text", menus, MenuField::Text, [](MenuNode& n, const CheckedCall& call) {
    return call_args::text(call.args, "text") | transform([&n](std::string text) { n.text = std::move(text); });
  });
  setter(group, "set_enabled", menus, MenuField::Enabled, [](MenuNode& n, const CheckedCall& call) {
    return call_args::flag(call.args, "enabled") | transform([&n](bool enabled) { n.enabled = enabled; });
  });
  setter(group, "set_checked", menus, MenuField::Checked, [](MenuNode& n, const CheckedCall& call) {
    return call_args::flag(call.args, "checked") | transform([&n](bool checked) { n.checked = checked; });
  });
  setter(group, "set_accelerator", menus, MenuField::Accelerator, [](MenuNode& n, const CheckedCall& call) {
    return call_args::optional_text(call.args, "accelerator") |
           and_then([&n](const std::optional<std::string>& text) -> Changed {
             // When optional_text yields no accelerator, the existing one is cleared instead of
             // failing.
             if (!text) {
               n.accelerator.reset();
               return {};
             }
             return parse_accelerator(*text) | transform([&n](Accelerator a) { n.accelerator = std::move(a); });
           });
  });
  setter(group, "set_icon", menus, MenuField::Icon, [menus](MenuNode& n, const CheckedCall& call) -> Changed {
    // Leaving out "icon" clears the node's icon.
    if (!call_args::field(call.args, "icon")) {
      n.icon.reset();
      return {};
    }
    return icon_arg(menus->resources, call, call.args) |
           transform([&n](std::shared_ptr<const Image> icon) { n.icon = std::move(icon); });
  });
}

void add_structure_handlers(CommandGroup& group, const MenusPtr& menus) {
  // Answers the description of the registered node rather than only its id.
  group.handle("new", [menus](const CheckedCall& call) {
    return new_node(*menus, call) | transform([](const Node& node) { return describe(*node); });
  });
  // Builds a fresh default menu from the shared about details and answers its description. This
  // command has no failure path of its own.
  group.handle("create_default", [menus](const CheckedCall&) -> CommandResult {
    return describe(*default_menu(menus->resources, menus->about));
  });
  // Appends at the current item count, so a menu with 3 items receives the new items from position
  // 3.
  inserter(group, "append", menus,
           [](const MenuNode& m, const nlohmann::json&) -> Read<std::size_t> { return m.items.size(); });
  inserter(group, "prepend", menus, [](const MenuNode&, const nlohmann::json&) -> Read<std::size_t> { return 0; });
  // Takes the position from the "position" argument.
  inserter(group, "insert", menus, [](const MenuNode&, const nlohmann::json& args) { return position_arg(args); });
  getter(group, "items", menus, MenuField::Items, [](const MenuNode& m) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : m.items) list.push_back(describe(*item));
    return list;
  });
  group.handle("get", [menus](const CheckedCall& call) {
    return call_args::all(node_with(menus->resources, call.args, MenuField::Items), call_args::text(call.args, "id")) |
           transform(call_args::spread([](const Node& menu, const std::string& id) {
             // Looks the item up by its id string and answers null when no item matches.
             const auto found = find_item(*menu, id);
             return found ? describe(*found) : nlohmann::json(nullptr);
           }));
  });
  group.handle("remove", [menus](const CheckedCall& call) {
    return call_args::all(node_with(menus->resources, call.args, MenuField::Items),
                          node_arg(menus->resources, call.args, "item")) |
           and_then(call_args::spread([&](const Node& menu, const Node& item) -> CommandResult {
             // Compares node pointers, so the item must be a direct entry of this menu. Its index
             // is then passed to remove_item, and "remove" answers null rather than the removed
             // node.
             const auto found = std::ranges::find(menu->items, item);
             if (found == menu->items.end()) {
               return std::unexpected("resource " + std::to_string(item->rid) + " is not an item of menu " +
                                      std::to_string(menu->rid));
             }
             (void)remove_item(*menu, static_cast<std::size_t>(found - menu->items.begin()));
             menus->host.menus_changed();
             return done();
           }));
  });
  group.handle("remove_at", [menus](const CheckedCall& call) {
    return call_args::all(node_with(menus->resources, call.args, MenuField::Items), position_arg(call.args)) |
           and_then(call_args::spread([&](const Node& menu, std::size_t position) -> CommandResult {
             // Example: a menu with 2 items asked for position 2 fails with "menu N has no item at
             // position 2: it has 2".
             if (position >= menu->items.size()) {
               return std::unexpected("menu " + std::to_string(menu->rid) + " has no item at position " +
                                      std::to_string(position) + ": it has " + std::to_string(menu->items.size()));
             }
             // Unlike "remove", this answers the description of the removed item.
             const auto removed = remove_item(*menu, position);
             menus->host.menus_changed();
             return describe(*removed);
           }));
  });
}

}  // namespace

void add_menu_handlers(CommandGroup& group, const GroupServices& services) {
  const AppIdentity& identity = services.setup.identity;
  AboutInfo about{identity.name, identity.version, {}, identity.copyright};
  // The publisher, when there is one, becomes the only author; without one the authors list stays
  // empty.
  if (identity.publisher) about.authors.push_back(*identity.publisher);
  // Shared by the handlers, so it lives as long as the group does.
  const auto menus = std::make_shared<Menus>(Menus{services.host, services.state.resources, std::move(about)});
  add_structure_handlers(group, menus);
  add_item_handlers(group, menus);
  add_menu_bar_handlers(group, menus);
}

}  // namespace orvelle::shell
