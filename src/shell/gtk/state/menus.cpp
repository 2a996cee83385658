// Menus on GTK: popups and menu bars built from the core's menu model, rebuilt whenever the model changes,
// and the actions of the predefined items.

#include "shell/gtk/state/menus.hpp"

#include <array>

#include "shell/gtk/run/application.hpp"

namespace orvelle::shell::gtk {
namespace {

// Every menu icon is scaled to this square, whatever its aspect ratio.
constexpr int kIconSize = 16;

struct NamedKeyval {
  std::string_view key;
  guint keyval;
};
// Names looked up before any other rule, so "Plus" and "Minus" map to keys whose GDK names differ.
constexpr std::array<NamedKeyval, 17> kNamedKeyvals{{
    {"Space", GDK_KEY_space},   {"Tab", GDK_KEY_Tab},         {"Enter", GDK_KEY_Return},
    {"Escape", GDK_KEY_Escape}, {"Backspace", GDK_KEY_BackSpace}, {"Delete", GDK_KEY_Delete},
    {"Insert", GDK_KEY_Insert}, {"Home", GDK_KEY_Home},       {"End", GDK_KEY_End},
    {"PageUp", GDK_KEY_Page_Up}, {"PageDown", GDK_KEY_Page_Down}, {"Up", GDK_KEY_Up},
    {"Down", GDK_KEY_Down},     {"Left", GDK_KEY_Left},       {"Right", GDK_KEY_Right},
    {"Plus", GDK_KEY_plus},     {"Minus", GDK_KEY_minus},
}};

// One-character keys go through Unicode with A to Z lowered, so "S" gives the keyval of 's'; other
// names, such as "F5", fall back to GDK's own key names.
guint keyval_of(const Accelerator& a) {
  for (const auto& named : kNamedKeyvals) {
    if (named.key == a.key) return named.keyval;
  }
  if (a.key.size() == 1) {
    const char c = a.key[0];
    return gdk_unicode_to_keyval(static_cast<guint32>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return gdk_keyval_from_name(a.key.c_str());
}

// alt maps to GDK's first modifier, super to the super mask.
GdkModifierType modifiers_of(const Accelerator& a) {
  unsigned mask = 0;
  if (a.control) mask |= GDK_CONTROL_MASK;
  if (a.shift) mask |= GDK_SHIFT_MASK;
  if (a.alt) mask |= GDK_MOD1_MASK;
  if (a.super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// The icon is read as packed 8-bit RGBA with a stride of width * 4; the pixbuf keeps its own
// reference to the bytes, so dropping `bytes` here leaves the data alive.
GtkWidget* icon_image(const Image& icon) {
  const GBytesPtr bytes{g_bytes_new(icon.rgba.data(), icon.rgba.size())};
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  auto scaled = adopt(gdk_pixbuf_scale_simple(pixbuf.get(), kIconSize, kIconSize, GDK_INTERP_BILINEAR));
  return gtk_image_new_from_pixbuf(scaled.get());
}

// The item's widget without its action: a check item, a plain item, or one with an icon before its label.
GtkWidget* item_widget(const MenuNode& node) {
  if (node.kind == MenuKind::Check) {
    GtkWidget* item = gtk_check_menu_item_new_with_label(node.text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
    return item;
  }
  // Icon items without an icon fall back to a plain labelled item.
  if (node.kind != MenuKind::Icon || !node.icon) return gtk_menu_item_new_with_label(node.text.c_str());
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* label = gtk_accel_label_new(node.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  // The accel label is packed last and expanding so that accel_label_of below can find it as the
  // box's last child.
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  gtk_box_pack_start(GTK_BOX(box), icon_image(*node.icon), FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  return item;
}

// Plain and check items hold their accel label directly; icon items hold it as the last child of a
// box; anything else gives null.
GtkAccelLabel* accel_label_of(GtkWidget* item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_ACCEL_LABEL(child)) return GTK_ACCEL_LABEL(child);
  if (GTK_IS_BOX(child)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(child));
    GtkWidget* last = children ? GTK_WIDGET(g_list_last(children)->data) : nullptr;
    g_list_free(children);
    if (last && GTK_IS_ACCEL_LABEL(last)) return GTK_ACCEL_LABEL(last);
  }
  return nullptr;
}

// A window not yet realized is taken as not fullscreen and is asked to go fullscreen.
void toggle_fullscreen(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

}  // namespace

// What a menu item's widget knows of itself.
struct ItemLink {
  // The menus, the shared node that activation toggles and reports, and the label of the window
  // the item belongs to.
  Menus* menus;
  std::shared_ptr<MenuNode> node;
  std::string window;
};

Menus::Menus(Application& app) : app_(app) {}

// Predefined items with no native action give null, which fill skips; separators need neither a
// link nor an action.
GtkWidget* Menus::item(const std::shared_ptr<MenuNode>& node, const std::string& window, GtkAccelGroup* accelerators) {
  if (node->kind == MenuKind::Predefined) {
    if (node->predefined == PredefinedItem::Separator) return gtk_separator_menu_item_new();
    if (!info(node->predefined).native) return nullptr;
  }
  GtkWidget* item = item_widget(*node);
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->kind == MenuKind::Submenu) {
    GtkWidget* submenu = gtk_menu_new();
    // A submenu shares the parent's accelerator group, so shortcuts anywhere in a bar's tree are
    // registered with the window.
    if (accelerators) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
    fill(GTK_MENU_SHELL(submenu), *node, window, accelerators);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    return item;
  }
  if (node->accelerator) {
    const guint key = keyval_of(*node->accelerator);
    const GdkModifierType mods = modifiers_of(*node->accelerator);
    // Popups pass no group, and keys GTK rejects can't be bound; in both cases the shortcut is
    // only drawn in the label and does not fire.
    if (accelerators && gtk_accelerator_valid(key, mods)) {
      // In a menu bar the shortcut works as long as the window has the focus.
      gtk_widget_add_accelerator(item, "activate", accelerators, key, mods, GTK_ACCEL_VISIBLE);
    } else if (GtkAccelLabel* label = accel_label_of(item)) {
      gtk_accel_label_set_accel(label, key, mods);
    }
  }
  // The link goes with the item, and the item with the bar or popup that holds it.
  g_signal_connect_data(item, "activate", G_CALLBACK(&Menus::on_item_activate), new ItemLink{this, node, window},
                        [](gpointer link, GClosure*) { delete static_cast<ItemLink*>(link); }, GConnectFlags{});
  return item;
}

void Menus::fill(GtkMenuShell* shell, const MenuNode& menu, const std::string& window, GtkAccelGroup* accelerators) {
  for (const auto& node : menu.items) {
    if (GtkWidget* widget = item(node, window, accelerators)) gtk_menu_shell_append(shell, widget);
  }
}

void Menus::on_item_activate(GtkMenuItem*, gpointer data) {
  const auto* link = static_cast<const ItemLink*>(data);
  Application& app = link->menus->app_;
  // The trap guards the activation, as it does the refresh below.
  app.trap().guarded([&] { app.menu_item_activated(*link->node, link->window); });
}

// Repeated calls before the idle runs share one refresh; the callback returns false so the source
// runs once.
void Menus::refresh_later() {
  if (refresh_.pending()) return;
  refresh_ = Source::idle(G_PRIORITY_DEFAULT_IDLE, [this] {
    app_.trap().guarded([this] { app_.menus_changed(); });
    return false;
  });
}

// The view must be realized and mapped; the anchor is a 1x1 rectangle in the view's window
// coordinates, either `at` or the pointer there, or 0,0 without a pointer.
std::expected<void, std::string> Menus::popup(const MenuNode& menu, ShellWindow& w, std::optional<LogicalPosition> at) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(w.view()));
  if (!target || !gtk_widget_get_mapped(GTK_WIDGET(w.view()))) {
    return std::unexpected("window \"" + w.label() + "\" is not shown");
  }
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    rect.x = static_cast<int>(at->x);
    rect.y = static_cast<int>(at->y);
  } else if (pointer) {
    gdk_window_get_device_position(target, pointer, &rect.x, &rect.y, nullptr);
  }
  // Assigning replaces the previous popup, so at most one popup menu is kept.
  popup_ = OwnedWidget{gtk_menu_new()};
  GtkWidget* shown = popup_.get();
  fill(GTK_MENU_SHELL(shown), menu, w.label(), nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(shown), GTK_WIDGET(w.view()), nullptr);
  gtk_widget_show_all(shown);
  // The call comes through the bridge, after the page's own input event: the menu gets an event of its own
  // to take the pointer with.
  using EventPtr = Owned<GdkEvent, gdk_event_free>;
  const EventPtr trigger{gdk_event_new(GDK_BUTTON_PRESS)};
  // The event gets its own reference to the window, which goes with the event when it is freed.
  trigger->button.window = GDK_WINDOW(g_object_ref(target));
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.x = rect.x;
  trigger->button.y = rect.y;
  if (pointer) gdk_event_set_device(trigger.get(), pointer);
  gtk_menu_popup_at_rect(GTK_MENU(shown), target, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger.get());
  return {};
}

WindowMenu::WindowMenu(ShellWindow& window) : window_(window) {}

WindowMenu::~WindowMenu() { remove(); }

// The accel group is taken off the window before it is dropped, so a rebuilt bar does not leave
// old shortcuts bound.
void WindowMenu::remove() {
  bar_.reset();
  if (accelerators_) gtk_window_remove_accel_group(window_.window(), accelerators_.get());
  accelerators_.reset();
}

// Removing first keeps repeated calls from stacking bars; the window's own menu wins over the
// application's, and with neither the window is left without a bar, so shown() turns false.
void WindowMenu::show() {
  remove();
  Menus& menus = window_.app().menus();
  const auto& menu = own_ ? own_ : menus.app_menu();
  if (!menu) return;
  accelerators_ = adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window_.window(), accelerators_.get());
  bar_ = OwnedWidget{gtk_menu_bar_new()};
  menus.fill(GTK_MENU_SHELL(bar_.get()), *menu, window_.label(), accelerators_.get());
  gtk_box_pack_start(window_.box(), bar_.get(), FALSE, FALSE, 0);
  // Packing adds the bar at the end, after the view; reordering moves it to the top.
  gtk_box_reorder_child(window_.box(), bar_.get(), 0);
  gtk_widget_show_all(bar_.get());
}

// Without a window the application menu changes and only windows without their own menu rebuild;
// with one, a null menu makes that window fall back to the application's.
std::expected<void, std::string> Application::set_menu_bar(std::shared_ptr<MenuNode> menu,
                                                           std::optional<std::string_view> window) {
  if (!window) {
    menus_.set_app_menu(std::move(menu));
    for (const auto& w : windows_) {
      if (!w->menu().own()) w->menu().show();
    }
    return {};
  }
  ShellWindow* w = find(*window);
  if (!w) return std::unexpected(window_not_found(*window));
  w->menu().set_own(std::move(menu));
  w->menu().show();
  return {};
}

// The application's bar comes first, then each window's own, in window order.
std::vector<std::shared_ptr<MenuNode>> Application::menu_bars() const {
  std::vector<std::shared_ptr<MenuNode>> bars;
  if (menus_.app_menu()) bars.push_back(menus_.app_menu());
  for (const auto& w : windows_) {
    if (w->menu().own()) bars.push_back(w->menu().own());
  }
  return bars;
}

// Only bars on show are rebuilt; windows without one stay without one.
void Application::menus_changed() {
  for (const auto& w : windows_) {
    if (w->menu().shown()) w->menu().show();
  }
}

// `menu` must not be null; it is dereferenced unchecked.
std::expected<void, std::string> Application::popup_menu(std::shared_ptr<MenuNode> menu, std::string_view window,
                                                         std::optional<LogicalPosition> at) {
  ShellWindow* w = find(window);
  if (!w) return std::unexpected(window_not_found(window));
  return menus_.popup(*menu, *w, at);
}

void Application::menu_item_activated(MenuNode& node, const std::string& window) {
  ShellWindow* w = find(window);
  if (!w) return;
  if (node.kind == MenuKind::Predefined) {
    // About without its info falls through to predefined_action, which does nothing for it.
    if (node.predefined == PredefinedItem::About && node.about) return show_about(*node.about, w->window());
    return predefined_action(node.predefined, *w);
  }
  if (node.kind == MenuKind::Check) {
    // The shared node flips before the event is emitted, so the payload carries the new checked
    // state.
    node.checked = !node.checked;
    // Other menus that show the item catch up once this activation is over.
    menus_.refresh_later();
  }
  state_.events.emit(kMenuItemEvent, activation_payload(node, window));
}

void Application::predefined_action(PredefinedItem item, ShellWindow& w) {
  // Editing commands act on the view's focused content.
  const auto edit = [&w](const char* command) { webkit_web_view_execute_editing_command(w.view(), command); };
  switch (item) {
    case PredefinedItem::Copy:
      return edit(WEBKIT_EDITING_COMMAND_COPY);
    case PredefinedItem::Cut:
      return edit(WEBKIT_EDITING_COMMAND_CUT);
    case PredefinedItem::Paste:
      return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case PredefinedItem::SelectAll:
      return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case PredefinedItem::Undo:
      return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case PredefinedItem::Redo:
      return edit(WEBKIT_EDITING_COMMAND_REDO);
    case PredefinedItem::Minimize:
      return gtk_window_iconify(w.window());
    case PredefinedItem::Maximize:
      (void)toggle_maximize(w.label());
      return;
    case PredefinedItem::Fullscreen:
      return toggle_fullscreen(w.window());
    case PredefinedItem::CloseWindow:
      return gtk_window_close(w.window());
    case PredefinedItem::Quit: {
      // Closing one may close others: the windows are named before any is asked.
      std::vector<GtkWindow*> open;
      for (const auto& shown : windows_) open.push_back(shown->window());
      for (GtkWindow* window : open) gtk_window_close(window);
      return;
    }
    // About is handled by menu_item_activated when it has its info; the items below have no action
    // on GTK.
    case PredefinedItem::About:
      return;
    case PredefinedItem::Separator:
    case PredefinedItem::Hide:
    case PredefinedItem::HideOthers:
    case PredefinedItem::ShowAll:
    case PredefinedItem::Services:
      return;
  }
}

void Application::show_about(const AboutInfo& about, GtkWindow* parent) {
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* box = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(box, about.name.c_str());
  gtk_about_dialog_set_version(box, about.version.c_str());
  if (!about.authors.empty()) {
    // GTK wants a null-terminated array of C strings; the vector lives until the setter has
    // returned.
    std::vector<const char*> authors;
    for (const auto& a : about.authors) authors.push_back(a.c_str());
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(box, authors.data());
  }
  if (about.copyright) gtk_about_dialog_set_copyright(box, about.copyright->c_str());
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // Any response, closing included, destroys the dialog; destroy-with-parent also takes it down
  // with the window.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace orvelle::shell::gtk
