/*
 * Converts the host's positions, sizes and monitors into the JSON objects that handlers answer
 * with. A monitor becomes its name, position, size, a nested workArea holding a position and a
 * size, and its scale factor. A monitor without a name, or no monitor at all, becomes JSON null.
 */
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "shell/core/state/host_interface.hpp"

// Positions, sizes and monitors as the window and web-view groups answer them.
namespace orvelle::shell {

inline nlohmann::json to_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
inline nlohmann::json to_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
inline nlohmann::json to_json(const MonitorInfo& m) {
  return {
      {"name", m.name ? nlohmann::json(*m.name) : nlohmann::json(nullptr)},
      {"position", to_json(m.position)},
      {"size", to_json(m.size)},
      {"workArea", {{"position", to_json(m.workAreaPosition)}, {"size", to_json(m.workAreaSize)}}},
      {"scaleFactor", m.scaleFactor},
  };
}
inline nlohmann::json to_json(const std::optional<MonitorInfo>& m) { return m ? to_json(*m) : nlohmann::json(nullptr); }

}  // namespace orvelle::shell
