// Menus on GTK: popups and menu bars built from the core's menu model, rebuilt whenever the model changes,
// and the actions of the predefined items.

#include <array>

#include "shell/gtk/gtk_app.hpp"

namespace orvelle::shell::gtk {
namespace {

// Item icons are scaled to a 16 by 16 pixel square, whatever size the model's image has.
constexpr int kIconSize = 16;

struct NamedKeyval {
  std::string_view key;
  guint keyval;
};
// Named keys are matched before the one-character rule below, so a multi-letter name such as
// "PageUp" never falls through to GDK's own key names.
constexpr std::array<NamedKeyval, 17> kNamedKeyvals{{
    {"Space", GDK_KEY_space},   {"Tab", GDK_KEY_Tab},         {"Enter", GDK_KEY_Return},
    {"Escape", GDK_KEY_Escape}, {"Backspace", GDK_KEY_BackSpace}, {"Delete", GDK_KEY_Delete},
    {"Insert", GDK_KEY_Insert}, {"Home", GDK_KEY_Home},       {"End", GDK_KEY_End},
    {"PageUp", GDK_KEY_Page_Up}, {"PageDown", GDK_KEY_Page_Down}, {"Up", GDK_KEY_Up},
    {"Down", GDK_KEY_Down},     {"Left", GDK_KEY_Left},       {"Right", GDK_KEY_Right},
    {"Plus", GDK_KEY_plus},     {"Minus", GDK_KEY_minus},
}};

// Tries the table first, then a single character, then GDK's own key name (for example "F5"); the
// modifiers are carried separately by modifiers_of.
guint keyval_of(const Accelerator& a) {
  for (const auto& named : kNamedKeyvals) {
    if (named.key == a.key) return named.keyval;
  }
  if (a.key.size() == 1) {
    const char c = a.key[0];
    // ASCII capitals are lowered so that "Q" gives the keyval of 'q'; the Shift of a capital
    // shortcut must come from the accelerator's shift flag, not from the letter's case.
    return gdk_unicode_to_keyval(static_cast<guint32>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return gdk_keyval_from_name(a.key.c_str());
}

GdkModifierType modifiers_of(const Accelerator& a) {
  unsigned mask = 0;
  if (a.control) mask |= GDK_CONTROL_MASK;
  if (a.shift) mask |= GDK_SHIFT_MASK;
  // Alt is GDK's first modifier bit on X11-style keymaps.
  if (a.alt) mask |= GDK_MOD1_MASK;
  if (a.super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

GtkWidget* icon_image(const Image& icon) {
  // The model's pixels are read as 8-bit RGBA rows of width*4 bytes, then scaled bilinearly to
  // kIconSize before they go into the image widget.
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
  // An icon item that has no image is built as a plain label item.
  if (node.kind != MenuKind::Icon || !node.icon) return gtk_menu_item_new_with_label(node.text.c_str());
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // An accel label, tied to the item below, shows whatever shortcut is later added to the item,
  // the same way the plain constructors show one.
  GtkWidget* label = gtk_accel_label_new(node.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  gtk_box_pack_start(GTK_BOX(box), icon_image(*node.icon), FALSE, FALSE, 0);
  // The label is packed from the end so that it follows the icon; accel_label_of relies on it
  // being the box's last child.
  gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  return item;
}

// Finds the accel label in either shape item_widget builds: the direct child of a plain or check
// item, or the last child of an icon item's box; returns null for anything else.
GtkAccelLabel* accel_label_of(GtkWidget* item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_ACCEL_LABEL(child)) return GTK_ACCEL_LABEL(child);
  if (GTK_IS_BOX(child)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(child));
    GtkWidget* last = children ? GTK_WIDGET(g_list_last(children)->data) : nullptr;
    // The list holds no references to the children, so freeing it leaves the widgets alone.
    g_list_free(children);
    if (last && GTK_IS_ACCEL_LABEL(last)) return GTK_ACCEL_LABEL(last);
  }
  return nullptr;
}

void toggle_fullscreen(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  // A window not yet realized has no GdkWindow and counts as not fullscreen, so the toggle makes
  // it fullscreen.
  if (native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

}  // namespace

GtkWidget* GtkApp::menu_item(const std::shared_ptr<MenuNode>& node, const std::string& window,
                             GtkAccelGroup* accelerators) {
  // Separators are always built; other predefined items get no widget where their info has no
  // native action, and fill_menu then skips them.
  if (node->kind == MenuKind::Predefined) {
    if (node->predefined == PredefinedItem::Separator) return gtk_separator_menu_item_new();
    if (!info(node->predefined).native) return nullptr;
  }
  GtkWidget* item = item_widget(*node);
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->kind == MenuKind::Submenu) {
    GtkWidget* submenu = gtk_menu_new();
    // Submenus share the bar's accel group, so shortcuts deep in the tree work too.
    if (accelerators) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
    fill_menu(GTK_MENU_SHELL(submenu), *node, window, accelerators);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    return item;
  }
  if (node->accelerator) {
    const guint key = keyval_of(*node->accelerator);
    const GdkModifierType mods = modifiers_of(*node->accelerator);
    // A shortcut is bound only with an accel group and a valid key and modifier pair; popups pass
    // no group, so there the shortcut is only drawn on the label, and an invalid one likewise.
    if (accelerators && gtk_accelerator_valid(key, mods)) {
      // In a menu bar the shortcut works as long as the window has the focus.
      gtk_widget_add_accelerator(item, "activate", accelerators, key, mods, GTK_ACCEL_VISIBLE);
    } else if (GtkAccelLabel* label = accel_label_of(item)) {
      gtk_accel_label_set_accel(label, key, mods);
    }
  }
  // The link keeps the node alive through its shared pointer and is deleted when the closure goes
  // with the item; the window travels as a label and is looked up again on activation.
  g_signal_connect_data(item, "activate", G_CALLBACK(&GtkApp::on_item_activate), new ItemLink{this, node, window},
                        [](gpointer link, GClosure*) { delete static_cast<ItemLink*>(link); }, GConnectFlags{});
  return item;
}

void GtkApp::fill_menu(GtkMenuShell* shell, const MenuNode& menu, const std::string& window,
                       GtkAccelGroup* accelerators) {
  for (const auto& node : menu.items) {
    if (GtkWidget* item = menu_item(node, window, accelerators)) gtk_menu_shell_append(shell, item);
  }
}

// The bar goes only here or with its window, whose record is gone by the time GTK destroys the bar: nothing
// may point back into that record from the bar's own signals.
void GtkApp::show_menu_bar(Window& w) {
  // The old bar and its accel group go before the new ones come, so shortcuts of a replaced menu
  // stop working.
  if (w.menuBar) gtk_widget_destroy(w.menuBar);
  w.menuBar = nullptr;
  if (w.accelerators) gtk_window_remove_accel_group(w.window, w.accelerators.get());
  w.accelerators.reset();
  // A window's own menu wins over the app menu; with neither, the window is left without a bar.
  const auto& menu = w.menu ? w.menu : appMenu_;
  if (!menu) return;
  w.accelerators = adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(w.window, w.accelerators.get());
  w.menuBar = gtk_menu_bar_new();
  fill_menu(GTK_MENU_SHELL(w.menuBar), *menu, w.plan.settings.label, w.accelerators.get());
  gtk_box_pack_start(w.box, w.menuBar, FALSE, FALSE, 0);
  // Packing at the start and then moving to position 0 puts the bar above the view even when other
  // children were packed first.
  gtk_box_reorder_child(w.box, w.menuBar, 0);
  gtk_widget_show_all(w.menuBar);
}

std::expected<void, std::string> GtkApp::set_menu_bar(std::shared_ptr<MenuNode> menu,
                                                      std::optional<std::string_view> window) {
  // An app-wide menu only redraws windows without a menu of their own; a null menu for one window
  // falls back to the app menu in show_menu_bar.
  if (!window) {
    appMenu_ = std::move(menu);
    for (const auto& w : windows_) {
      if (!w->menu) show_menu_bar(*w);
    }
    return {};
  }
  Window* w = find(*window);
  if (!w) return std::unexpected(window_not_found(*window));
  w->menu = std::move(menu);
  show_menu_bar(*w);
  return {};
}

std::vector<std::shared_ptr<MenuNode>> GtkApp::menu_bars() const {
  std::vector<std::shared_ptr<MenuNode>> bars;
  // The app menu, if any, comes first, then each window's own menu in window order.
  if (appMenu_) bars.push_back(appMenu_);
  for (const auto& w : windows_) {
    if (w->menu) bars.push_back(w->menu);
  }
  return bars;
}

void GtkApp::menus_changed() {
  for (const auto& w : windows_) {
    // Windows that show no bar are skipped, since they have no menu to rebuild.
    if (w->menuBar) show_menu_bar(*w);
  }
}

std::expected<void, std::string> GtkApp::popup_menu(std::shared_ptr<MenuNode> menu, std::string_view window,
                                                    std::optional<LogicalPosition> at) {
  Window* w = find(window);
  if (!w) return std::unexpected(window_not_found(window));
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(w->view));
  if (!target || !gtk_widget_get_mapped(GTK_WIDGET(w->view))) {
    return std::unexpected("window \"" + std::string{window} + "\" is not shown");
  }
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkRectangle rect{0, 0, 1, 1};
  // The menu opens at the given point, else at the pointer's position in the view, else at the
  // view's top-left corner; the 1x1 rectangle puts the menu's top-left on that point.
  if (at) {
    rect.x = static_cast<int>(at->x);
    rect.y = static_cast<int>(at->y);
  } else if (pointer) {
    gdk_window_get_device_position(target, pointer, &rect.x, &rect.y, nullptr);
  }
  if (popup_) gtk_widget_destroy(popup_);
  popup_ = gtk_menu_new();
  // gtk_widget_destroyed sets popup_ back to null when the menu dies, so it is not destroyed
  // twice.
  g_signal_connect(popup_, "destroy", G_CALLBACK(gtk_widget_destroyed), &popup_);
  fill_menu(GTK_MENU_SHELL(popup_), *menu, w->plan.settings.label, nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(popup_), GTK_WIDGET(w->view), nullptr);
  gtk_widget_show_all(popup_);
  // The call comes through the bridge, after the page's own input event: the menu gets an event of its own
  // to take the pointer with.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // The event takes its own reference on the GdkWindow, which gdk_event_free drops again.
  trigger->button.window = GDK_WINDOW(g_object_ref(target));
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.x = rect.x;
  trigger->button.y = rect.y;
  if (pointer) gdk_event_set_device(trigger, pointer);
  gtk_menu_popup_at_rect(GTK_MENU(popup_), target, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  return {};
}

void GtkApp::on_item_activate(GtkMenuItem*, gpointer data) {
  const auto* link = static_cast<const ItemLink*>(data);
  link->app->guarded([link] { link->app->item_activated(*link); });
}

void GtkApp::item_activated(const ItemLink& link) {
  Window* w = find(link.window);
  // An item whose window has closed meanwhile does nothing.
  if (!w) return;
  MenuNode& node = *link.node;
  if (node.kind == MenuKind::Predefined) {
    // Predefined items act here and send no event to the page.
    if (node.predefined == PredefinedItem::About && node.about) return show_about(*node.about, *w);
    return predefined_action(node.predefined, *w);
  }
  if (node.kind == MenuKind::Check) {
    // The shared node is flipped before the event is built, so the payload reports the new state.
    node.checked = !node.checked;
    // Other menus that show the item catch up once this activation is over.
    if (!menuRefreshQueued_) {
      menuRefreshQueued_ = true;
      g_idle_add(+[](gpointer self) {
        auto* app = static_cast<GtkApp*>(self);
        app->menuRefreshQueued_ = false;
        app->guarded([app] { app->menus_changed(); });
        return G_SOURCE_REMOVE;
      }, this);
    }
  }
  state_.events.emit(kMenuItemEvent, activation_payload(node, link.window));
}

void GtkApp::predefined_action(PredefinedItem item, Window& w) {
  // Editing items act on whatever the web view has focused or selected, through its own editing
  // commands.
  const auto edit = [&w](const char* command) { webkit_web_view_execute_editing_command(w.view, command); };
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
      return gtk_window_iconify(w.window);
    case PredefinedItem::Maximize:
      (void)toggle_maximize(w.plan.settings.label);
      return;
    case PredefinedItem::Fullscreen:
      return toggle_fullscreen(w.window);
    case PredefinedItem::CloseWindow:
      return gtk_window_close(w.window);
    case PredefinedItem::Quit:
      // Quit closes every open window, each going through its own close handling.
      for (const auto& open : windows_) gtk_window_close(open->window);
      return;
    // About without about info, and items that only have meaning on other desktops, do nothing
    // here.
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

void GtkApp::show_about(const AboutInfo& about, Window& w) {
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* box = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(box, about.name.c_str());
  gtk_about_dialog_set_version(box, about.version.c_str());
  if (!about.authors.empty()) {
    std::vector<const char*> authors;
    for (const auto& a : about.authors) authors.push_back(a.c_str());
    // GTK reads the authors as a null-terminated array, so the last entry must be null.
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(box, authors.data());
  }
  if (about.copyright) gtk_about_dialog_set_copyright(box, about.copyright->c_str());
  gtk_window_set_transient_for(GTK_WINDOW(dialog), w.window);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // Any response, including closing, destroys the dialog; it also goes away with its parent
  // window.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace orvelle::shell::gtk
