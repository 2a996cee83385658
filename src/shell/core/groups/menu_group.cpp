#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

using call_args::Read;
using Node = std::shared_ptr<MenuNode>;

// The menu state one handler works on.
struct Menus {
  AppHost& host;
  Resources& resources;
  AboutInfo about;
};
using MenusPtr = std::shared_ptr<Menus>;

Read<Node> node_of(const Resources& resources, ResourceId rid) {
  const Resource* resource = resources.find_app(rid);
  if (!resource) return std::unexpected("resource " + std::to_string(rid) + " not found");
  const auto* node = std::get_if<Node>(resource);
  if (!node) return std::unexpected("resource " + std::to_string(rid) + " is not a menu or a menu item");
  return *node;
}

Read<Node> node_arg(const Resources& resources, const nlohmann::json& args, std::string_view name = "rid") {
  const auto rid = call_args::number(args, name);
  if (!rid) return std::unexpected(rid.error());
  return node_of(resources, *rid);
}

Read<Node> node_with(const Resources& resources, const nlohmann::json& args, MenuField field) {
  auto node = node_arg(resources, args);
  if (node && !has_field(**node, field)) return std::unexpected(lacks(**node, field));
  return node;
}

// One item id or a list of them.
Read<std::vector<Node>> items_arg(const Resources& resources, const nlohmann::json& args) {
  const auto* value = call_args::field(args, "items");
  if (!value) return std::unexpected(call_args::missing("items"));
  const nlohmann::json list = value->is_array() ? *value : nlohmann::json::array({*value});
  std::vector<Node> items;
  for (const auto& rid : list) {
    const auto number = call_args::whole_number(rid);
    if (!number || *number > std::numeric_limits<ResourceId>::max()) {
      return std::unexpected(call_args::wrong_type("items", "a resource id or a list of resource ids"));
    }
    auto node = node_of(resources, static_cast<ResourceId>(*number));
    if (!node) return std::unexpected(node.error());
    items.push_back(std::move(*node));
  }
  return items;
}

Read<std::size_t> position_arg(const nlohmann::json& args) {
  const auto position = call_args::number(args, "position");
  if (!position) return std::unexpected(position.error());
  return std::size_t{*position};
}

std::string not_applicable(std::string_view option, MenuKind kind) {
  return "the option " + std::string{option} + " does not apply to the menu kind \"" + std::string{kind_name(kind)} +
         "\"";
}

// A new node from the arguments of "new": {"kind", "options": {"id", "text", "enabled", "checked",
// "accelerator", "icon", "item", "items"}}.
Read<Node> new_node(const Menus& menus, const CommandCall& call) {
  const auto kindName = call_args::text(call.args, "kind");
  if (!kindName) return std::unexpected(kindName.error());
  const auto kind = menu_kind(*kindName);
  if (!kind) return std::unexpected("there is no menu kind \"" + *kindName + "\"");
  const auto* given = call_args::field(call.args, "options");
  if (given && !given->is_object()) return std::unexpected(call_args::wrong_type("options", "an object"));
  const nlohmann::json options = given ? *given : nlohmann::json::object();

  MenuNode node;
  node.kind = *kind;
  if (*kind == MenuKind::Predefined) {
    const auto item = call_args::text(options, "item");
    if (!item) return std::unexpected(item.error());
    const auto predefined = predefined_item(*item);
    if (!predefined) return std::unexpected("there is no predefined menu item \"" + *item + "\"");
    node.predefined = *predefined;
    node.text = info(*predefined).text;
    if (*predefined == PredefinedItem::About) {
      node.about = menus.about;
      node.text = "About " + menus.about.name;
    }
  } else if (call_args::field(options, "item")) {
    return std::unexpected(not_applicable("item", *kind));
  }
  const auto id = call_args::optional_text(options, "id");
  if (!id) return std::unexpected(id.error());
  node.id = id->value_or("");

  // Each option is read only where the kind has its field.
  struct Option {
    std::string_view name;
    MenuField field;
  };
  for (const auto& option : {Option{"text", MenuField::Text}, Option{"enabled", MenuField::Enabled},
                             Option{"checked", MenuField::Checked}, Option{"accelerator", MenuField::Accelerator},
                             Option{"icon", MenuField::Icon}, Option{"items", MenuField::Items}}) {
    if (call_args::field(options, option.name) && !has_field(node, option.field)) {
      return std::unexpected(not_applicable(option.name, *kind));
    }
  }
  const auto text = call_args::optional_text(options, "text");
  if (!text) return std::unexpected(text.error());
  if (*text) node.text = **text;
  const auto enabled = call_args::optional_flag(options, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  node.enabled = enabled->value_or(true);
  const auto checked = call_args::optional_flag(options, "checked");
  if (!checked) return std::unexpected(checked.error());
  node.checked = checked->value_or(false);
  const auto accelerator = call_args::optional_text(options, "accelerator");
  if (!accelerator) return std::unexpected(accelerator.error());
  if (*accelerator) {
    auto parsed = parse_accelerator(**accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    node.accelerator = std::move(*parsed);
  }
  if (call_args::field(options, "icon")) {
    const auto rid = call_args::number(options, "icon");
    if (!rid) return std::unexpected(rid.error());
    auto icon = caller_image(menus.resources, call.caller, *rid);
    if (!icon) return std::unexpected(icon.error());
    node.icon = std::move(*icon);
  }
  std::vector<Node> items;
  if (call_args::field(options, "items")) {
    auto listed = items_arg(menus.resources, options);
    if (!listed) return std::unexpected(listed.error());
    items = std::move(*listed);
  }
  if (!items.empty()) {
    if (auto inserted = insert_items(node, 0, items); !inserted) return std::unexpected(inserted.error());
  }
  // Registered only once every option has been read, so a failed call leaves no resource behind.
  return add_menu_node(menus.resources, std::move(node));
}

// Adds a handler that changes one field of a node, then brings what shows menus up to date.
template <class Change>
void setter(CommandGroup& group, std::string_view command, const MenusPtr& menus, MenuField field, Change change) {
  group.handle(command, [menus, field, change](const CommandCall& call) -> CommandResult {
    const auto node = node_with(menus->resources, call.args, field);
    if (!node) return std::unexpected(node.error());
    if (auto changed = change(**node, call); !changed) return std::unexpected(changed.error());
    menus->host.menus_changed();
    return nullptr;
  });
}

// Adds a handler that puts items into a menu at the position that `where` picks.
template <class Where>
void inserter(CommandGroup& group, std::string_view command, const MenusPtr& menus, Where where) {
  group.handle(command, [menus, where](const CommandCall& call) -> CommandResult {
    const auto menu = node_arg(menus->resources, call.args);
    if (!menu) return std::unexpected(menu.error());
    const auto items = items_arg(menus->resources, call.args);
    if (!items) return std::unexpected(items.error());
    const Read<std::size_t> position = where(**menu, call.args);
    if (!position) return std::unexpected(position.error());
    if (auto inserted = insert_items(**menu, *position, *items); !inserted) return std::unexpected(inserted.error());
    menus->host.menus_changed();
    return nullptr;
  });
}

template <class Read>
void getter(CommandGroup& group, std::string_view command, const MenusPtr& menus, MenuField field, Read read) {
  group.handle(command, [menus, field, read](const CommandCall& call) -> CommandResult {
    const auto node = node_with(menus->resources, call.args, field);
    if (!node) return std::unexpected(node.error());
    return read(**node);
  });
}

Read<std::optional<std::string>> window_arg(const nlohmann::json& args) { return call_args::optional_text(args, "window"); }

Read<std::optional<LogicalPosition>> position_in_window(const nlohmann::json& args) {
  const auto* at = call_args::field(args, "at");
  if (!at) return std::optional<LogicalPosition>{};
  const auto coordinate = [at](const char* name) -> Read<double> {
    if (!at->is_object() || !at->contains(name) || !(*at)[name].is_number()) {
      return std::unexpected(call_args::wrong_type("at", "an object with the numbers x and y"));
    }
    return (*at)[name].get<double>();
  };
  const auto x = coordinate("x");
  if (!x) return std::unexpected(x.error());
  const auto y = coordinate("y");
  if (!y) return std::unexpected(y.error());
  return std::optional<LogicalPosition>{LogicalPosition{*x, *y}};
}

Read<Node> menu_bar_arg(const Resources& resources, const nlohmann::json& args) {
  auto node = node_arg(resources, args);
  if (node && (*node)->kind != MenuKind::Menu) {
    return std::unexpected("resource " + std::to_string((*node)->rid) + " is a " +
                           std::string{kind_name((*node)->kind)} + ", but only a menu can be a menu bar");
  }
  return node;
}

void add_menu_bar_handlers(CommandGroup& group, const MenusPtr& menus) {
  group.handle("set_as_app_menu", [menus](const CommandCall& call) -> CommandResult {
    const auto menu = menu_bar_arg(menus->resources, call.args);
    if (!menu) return std::unexpected(menu.error());
    if (auto shown = menus->host.set_menu_bar(*menu, std::nullopt); !shown) return std::unexpected(shown.error());
    return nullptr;
  });
  group.handle("set_as_window_menu", [menus](const CommandCall& call) -> CommandResult {
    const auto menu = menu_bar_arg(menus->resources, call.args);
    if (!menu) return std::unexpected(menu.error());
    const auto window = window_arg(call.args);
    if (!window) return std::unexpected(window.error());
    const std::string label = window->value_or(std::string{call.caller.windowLabel});
    if (auto shown = menus->host.set_menu_bar(*menu, label); !shown) return std::unexpected(shown.error());
    return nullptr;
  });
  // The application-wide window and help menus exist only on another desktop; here these check their
  // argument and change nothing.
  for (const std::string_view command : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
    group.handle(command, [menus](const CommandCall& call) -> CommandResult {
      const auto node = node_arg(menus->resources, call.args);
      if (!node) return std::unexpected(node.error());
      if ((*node)->kind != MenuKind::Submenu) {
        return std::unexpected("resource " + std::to_string((*node)->rid) + " is not a submenu");
      }
      return nullptr;
    });
  }
  group.handle("popup", [menus](const CommandCall& call) -> CommandResult {
    const auto menu = node_with(menus->resources, call.args, MenuField::Items);
    if (!menu) return std::unexpected(menu.error());
    const auto window = window_arg(call.args);
    if (!window) return std::unexpected(window.error());
    const auto at = position_in_window(call.args);
    if (!at) return std::unexpected(at.error());
    const std::string label = window->value_or(std::string{call.caller.windowLabel});
    if (auto shown = menus->host.popup_menu(*menu, label, *at); !shown) return std::unexpected(shown.error());
    return nullptr;
  });
}

void add_item_handlers(CommandGroup& group, const MenusPtr& menus) {
  using Changed = std::expected<void, std::string>;
  getter(group, "text", menus, MenuField::Text, [](const MenuNode& n) { return nlohmann::json(n.text); });
  getter(group, "is_enabled", menus, MenuField::Enabled, [](const MenuNode& n) { return nlohmann::json(n.enabled); });
  getter(group, "is_checked", menus, MenuField::Checked, [](const MenuNode& n) { return nlohmann::json(n.checked); });
  setter(group, "set_text", menus, MenuField::Text, [](MenuNode& n, const CommandCall& call) -> Changed {
    auto text = call_args::text(call.args, "text");
    if (!text) return std::unexpected(text.error());
    n.text = std::move(*text);
    return {};
  });
  setter(group, "set_enabled", menus, MenuField::Enabled, [](MenuNode& n, const CommandCall& call) -> Changed {
    const auto enabled = call_args::flag(call.args, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    n.enabled = *enabled;
    return {};
  });
  setter(group, "set_checked", menus, MenuField::Checked, [](MenuNode& n, const CommandCall& call) -> Changed {
    const auto checked = call_args::flag(call.args, "checked");
    if (!checked) return std::unexpected(checked.error());
    n.checked = *checked;
    return {};
  });
  setter(group, "set_accelerator", menus, MenuField::Accelerator,
         [](MenuNode& n, const CommandCall& call) -> Changed {
           const auto text = call_args::optional_text(call.args, "accelerator");
           if (!text) return std::unexpected(text.error());
           if (!*text) {
             n.accelerator.reset();
             return {};
           }
           auto parsed = parse_accelerator(**text);
           if (!parsed) return std::unexpected(parsed.error());
           n.accelerator = std::move(*parsed);
           return {};
         });
  setter(group, "set_icon", menus, MenuField::Icon, [menus](MenuNode& n, const CommandCall& call) -> Changed {
    if (!call_args::field(call.args, "icon")) {
      n.icon.reset();
      return {};
    }
    const auto rid = call_args::number(call.args, "icon");
    if (!rid) return std::unexpected(rid.error());
    auto icon = caller_image(menus->resources, call.caller, *rid);
    if (!icon) return std::unexpected(icon.error());
    n.icon = std::move(*icon);
    return {};
  });
}

void add_structure_handlers(CommandGroup& group, const MenusPtr& menus) {
  group.handle("new", [menus](const CommandCall& call) -> CommandResult {
    const auto node = new_node(*menus, call);
    if (!node) return std::unexpected(node.error());
    return describe(**node);
  });
  group.handle("create_default", [menus](const CommandCall&) -> CommandResult {
    return describe(*default_menu(menus->resources, menus->about));
  });
  inserter(group, "append", menus, [](const MenuNode& m, const nlohmann::json&) -> Read<std::size_t> {
    return m.items.size();
  });
  inserter(group, "prepend", menus, [](const MenuNode&, const nlohmann::json&) -> Read<std::size_t> { return 0; });
  inserter(group, "insert", menus, [](const MenuNode&, const nlohmann::json& args) { return position_arg(args); });
  getter(group, "items", menus, MenuField::Items, [](const MenuNode& m) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : m.items) list.push_back(describe(*item));
    return list;
  });
  group.handle("get", [menus](const CommandCall& call) -> CommandResult {
    const auto menu = node_with(menus->resources, call.args, MenuField::Items);
    if (!menu) return std::unexpected(menu.error());
    const auto id = call_args::text(call.args, "id");
    if (!id) return std::unexpected(id.error());
    const auto found = find_item(**menu, *id);
    return found ? describe(*found) : nlohmann::json(nullptr);
  });
  group.handle("remove", [menus](const CommandCall& call) -> CommandResult {
    const auto menu = node_with(menus->resources, call.args, MenuField::Items);
    if (!menu) return std::unexpected(menu.error());
    const auto item = node_arg(menus->resources, call.args, "item");
    if (!item) return std::unexpected(item.error());
    auto& items = (*menu)->items;
    const auto found = std::ranges::find(items, *item);
    if (found == items.end()) {
      return std::unexpected("resource " + std::to_string((*item)->rid) + " is not an item of menu " +
                             std::to_string((*menu)->rid));
    }
    items.erase(found);
    menus->host.menus_changed();
    return nullptr;
  });
  group.handle("remove_at", [menus](const CommandCall& call) -> CommandResult {
    const auto menu = node_with(menus->resources, call.args, MenuField::Items);
    if (!menu) return std::unexpected(menu.error());
    const auto position = position_arg(call.args);
    if (!position) return std::unexpected(position.error());
    auto& items = (*menu)->items;
    if (*position >= items.size()) {
      return std::unexpected("menu " + std::to_string((*menu)->rid) + " has no item at position " +
                             std::to_string(*position) + ": it has " + std::to_string(items.size()));
    }
    const auto removed = items[*position];
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(*position));
    menus->host.menus_changed();
    return describe(*removed);
  });
}

}  // namespace

void add_menu_handlers(CommandGroup& group, AppHost& host, Resources& resources, const AppIdentity& identity) {
  AboutInfo about{identity.name, identity.version, {}, identity.copyright};
  if (identity.publisher) about.authors.push_back(*identity.publisher);
  // Shared by the handlers, so it lives as long as the group does.
  const auto menus = std::make_shared<Menus>(Menus{host, resources, std::move(about)});
  add_structure_handlers(group, menus);
  add_item_handlers(group, menus);
  add_menu_bar_handlers(group, menus);
}

}  // namespace orvelle::shell
