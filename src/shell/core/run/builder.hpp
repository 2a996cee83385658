#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "context/access_authority.hpp"
#include "shell/core/bridge/invoke_key.hpp"
#include "shell/core/state/shell_state.hpp"

namespace orvelle::shell {

// Behaviour that tests change; the program leaves every member at its default.
struct BuilderSettings {
  // Called once the configured windows exist and the asset interface's start hook has run.
  std::function<void(RunningApp&)> onReady;
  // The key text that the start-up script carries, when it must differ from the one that the shell checks.
  std::optional<std::string> startupScriptKey;
  // Sees each call that reaches the access check, before it is decided.
  std::function<void(const context::CommandCall&)> onAccessCheck;
  // How long a window that shows the failure page waits before it tries again by itself.
  std::chrono::milliseconds retryPeriod{std::chrono::seconds{30}};
  // Receives each address meant for the desktop's default handler. Empty: the handler opens it.
  std::function<void(const std::string& address)> openOnDesktop;
};

// The shell's builder. It draws this run's invoke key when it is created.
class Builder {
 public:
  // A builder with default settings. A key that cannot be drawn is a fatal failure inside the shell.
  static Builder with_defaults();

  const InvokeKey& key() const noexcept { return key_; }
  BuilderSettings& settings() noexcept { return settings_; }
  const BuilderSettings& settings() const noexcept { return settings_; }

 private:
  explicit Builder(InvokeKey key) : key_(std::move(key)) {}
  InvokeKey key_;
  BuilderSettings settings_;
};

}  // namespace orvelle::shell
