/*
 * Implements AppHost with plain members so tests can set windows and screens beforehand and read
 * back what commands did. The windows map drives the window labels, window state and web views,
 * with one web view per window under the same label. Monitor queries return entries of screens.
 * notify_channel, popup_menu, set_menu_bar and menus_changed only record their calls or count
 * them. An unknown window makes the menu calls fail with "no window <label>", which tests compare
 * word for word.
 */
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/state/host_interface.hpp"

namespace orvelle::shell::testing {

// A host with windows kept in a map; each window has one web view of the same label.
class FakeHost : public AppHost {
 public:
  std::map<std::string, WindowState> windows;
  // Starts with one 1920 by 1200 screen. primary_monitor and monitor_at call front() without
  // checking, so screens must not be emptied.
  std::vector<MonitorInfo> screens{one_screen()};

  static MonitorInfo one_screen() {
    MonitorInfo m;
    m.name = "screen-0";
    m.size = {1920, 1200};
    return m;
  }
  int toggles = 0;

  std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    for (const auto& [label, state] : windows) labels.push_back(label);
    return labels;
  }
  std::optional<WindowState> window_state(std::string_view label) const override {
    const auto found = windows.find(std::string{label});
    if (found == windows.end()) return std::nullopt;
    return found->second;
  }
  std::vector<MonitorInfo> monitors() const override { return screens; }
  std::optional<MonitorInfo> primary_monitor() const override { return screens.front(); }
  // Any point with a negative coordinate is off screen. Every other point maps to the first
  // screen, whatever its size.
  std::optional<MonitorInfo> monitor_at(PhysicalPosition p) const override {
    if (p.x < 0 || p.y < 0) return std::nullopt;
    return screens.front();
  }
  // A fixed cursor position, so results that depend on it can be predicted.
  std::optional<PhysicalPosition> cursor_position() const override { return PhysicalPosition{5, 6}; }
  // An unknown label returns false and leaves toggles unchanged. toggles counts only successful
  // flips.
  bool toggle_maximize(std::string_view label) override {
    const auto found = windows.find(std::string{label});
    if (found == windows.end()) return false;
    found->second.maximized = !found->second.maximized;
    ++toggles;
    return true;
  }
  std::vector<WebviewState> webviews() const override {
    std::vector<WebviewState> list;
    // Each web view is named after its window, sits at the origin and takes the window's
    // innerSize.
    for (const auto& [label, state] : windows) list.push_back({label, label, {0, 0}, state.innerSize});
    return list;
  }

  std::vector<std::pair<std::string, ChannelStore::Channel>> notified;
  // Records (web view, channel) in call order. The event tests compare this list to count and
  // order the notices.
  void notify_channel(std::string_view webview, ChannelStore::Channel channel) override {
    notified.emplace_back(webview, channel);
  }

  struct Popup {
    std::shared_ptr<MenuNode> menu;
    std::string window;
    std::optional<LogicalPosition> at;
  };
  std::vector<Popup> popups;
  // By window label; "" for the application's menu.
  std::map<std::string, std::shared_ptr<MenuNode>> menuBars;
  int menuChanges = 0;

  std::expected<void, std::string> popup_menu(std::shared_ptr<MenuNode> menu, std::string_view window,
                                              std::optional<LogicalPosition> at) override {
    // A popup for an unknown window fails and records nothing.
    if (!windows.contains(std::string{window})) return std::unexpected("no window " + std::string{window});
    popups.push_back({std::move(menu), std::string{window}, at});
    return {};
  }
  std::expected<void, std::string> set_menu_bar(std::shared_ptr<MenuNode> menu,
                                                std::optional<std::string_view> window) override {
    // A later bar for the same key replaces the earlier one, so menuBars holds at most one menu
    // per window plus the application's.
    if (window && !windows.contains(std::string{*window})) return std::unexpected("no window " + std::string{*window});
    menuBars[std::string{window.value_or("")}] = std::move(menu);
    return {};
  }
  // Bars come back in key order, so the application's bar, stored under "", comes first.
  std::vector<std::shared_ptr<MenuNode>> menu_bars() const override {
    std::vector<std::shared_ptr<MenuNode>> bars;
    for (const auto& [window, menu] : menuBars) bars.push_back(menu);
    return bars;
  }
  // Counts notices only. The menu tests expect one per successful change to a menu's contents or
  // fields.
  void menus_changed() override { ++menuChanges; }
};

}  // namespace orvelle::shell::testing
