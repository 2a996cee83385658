/*
 * Turns an application context into the backend's run plan. Each window to create gets its
 * resolved address and optional position, the access authority is wrapped into a locked check, and
 * the own origin is served from the context's assets when there are any. run checks the thread,
 * moves the context into a local it owns and applies the runtime mode before handing the plan to
 * run_plan.
 */
#include "shell/core/run/app_run.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "assets/asset_access.hpp"
#include "shell/core/bridge/sender_origin.hpp"

namespace orvelle::shell {
namespace {

std::expected<std::string, ShellError> address_of(const context::WindowSettings& window,
                                                  std::optional<std::string_view> frontendAddress) {
  // There is one overload per kind of window address, each passing its text and kind to
  // resolve_window_address. An application path goes in generic form, with '/' separators.
  struct Visitor {
    const context::WindowSettings& window;
    std::optional<std::string_view> frontend;
    std::expected<std::string, ShellError> operator()(const context::ExternalAddress& a) const {
      return resolve_window_address(window.label, AddressKind::External, a.url.text(), frontend);
    }
    std::expected<std::string, ShellError> operator()(const context::ApplicationPath& a) const {
      return resolve_window_address(window.label, AddressKind::ApplicationPath, a.path.generic_string(), frontend);
    }
    std::expected<std::string, ShellError> operator()(const context::CustomSchemeAddress& a) const {
      return resolve_window_address(window.label, AddressKind::CustomScheme, a.url.text(), frontend);
    }
  };
  return std::visit(Visitor{window, frontendAddress}, window.url);
}

}  // namespace

std::expected<WindowPlan, ShellError> plan_window(const context::WindowSettings& w,
                                                  std::optional<std::string_view> frontendAddress) {
  auto address = address_of(w, frontendAddress);
  if (!address) return std::unexpected(address.error());
  WindowPlan p{.settings = w, .address = std::move(*address), .position = std::nullopt};
  // The position is set only when both x and y are given; either one alone is dropped.
  if (w.x && w.y) p.position = WindowPlan::Position{*w.x, *w.y};
  return p;
}

std::optional<std::string> frontend_address(const context::BuildSettings& build) {
  if (!build.frontendSource) return std::nullopt;
  // Any other front-end source kind gives nothing, so the own origin stays the base.
  if (const auto* a = std::get_if<context::FrontendAddress>(&*build.frontendSource)) return a->url.text();
  return std::nullopt;
}

AccessCheck access_check(const context::AccessAuthority& authority) {
  // The mutex sits in a shared_ptr so every copy of the returned function shares one lock,
  // serialising the resolve_access calls. The authority is captured by reference and must outlive
  // the check.
  auto lock = std::make_shared<std::mutex>();
  return [&authority, lock](const AccessQuery& q) -> std::expected<void, std::string> {
    const context::CommandCall call{
        .command = q.command,
        .windowLabel = q.windowLabel,
        .webviewLabel = q.webviewLabel,
        .origin = q.local ? context::PageOrigin{context::LocalPage{}}
                          : context::PageOrigin{context::RemotePage{q.address}},
    };
    const std::lock_guard held{*lock};
    auto decision = context::resolve_access(authority, call);
    // A refusal passes on only its message; an allowed call returns an empty success.
    if (!decision) return std::unexpected(std::move(decision.error().message));
    return {};
  };
}

void apply_runtime_install_mode(const context::RuntimeInstallMode& mode,
                                const std::optional<std::filesystem::path>& programFile) {
  const auto* fixed = std::get_if<context::FixedRuntime>(&mode);
  if (!fixed) return;
  // When the folder is unknown nothing is set, and any value already in the environment stays.
  if (const auto folder = fixed_runtime_folder(programFile, fixed->path)) {
    ::setenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder->c_str(), 1);
  }
}

RunPlan make_run_plan(context::AppContext& ctx) {
  RunPlan plan;
  const auto& settings = ctx.settings;
  plan.identity = {ctx.productInfo.name, ctx.productInfo.version.to_string(), settings.identifier,
                   settings.bundle.publisher, settings.bundle.copyright};
  plan.identifier = settings.identifier;
  plan.frontendAddress = frontend_address(settings.build);
  plan.script.freezePrototype = settings.app.security.freezePrototype;
  for (const auto& window : settings.app.windows) {
    // Windows with create unset are skipped. A window whose address fails still takes its place in
    // the list, carrying its error.
    if (window.create) plan.windows.push_back(plan_window(window, plan.frontendAddress));
  }
  if (ctx.defaultWindowIcon) {
    plan.windowIcon = IconPixels{ctx.defaultWindowIcon->width, ctx.defaultWindowIcon->height,
                                 ctx.defaultWindowIcon->pixels.bytes()};
  }
  plan.access = access_check(ctx.accessAuthority);
  plan.assets = ctx.assets.get();
  if (const assets::AssetAccess* assets = ctx.assets.get()) {
    // The lambda keeps a raw pointer into ctx.assets and a reference to the settings, so the
    // context must outlive the run.
    plan.serveOwnOrigin = [assets, &security = settings.app.security](std::string_view address) {
      return answer_own_origin(*assets, address, kOwnOrigin, security);
    };
  }
  return plan;
}

std::expected<void, ShellError> run(Builder&& builder, context::AppContext&& ctx) {
  if (!on_main_thread()) return std::unexpected(error::NotMainThread{});
  // The context is moved into a local that lives through run_plan, which keeps the plan's views
  // into it valid.
  context::AppContext owned{std::move(ctx)};
  apply_runtime_install_mode(owned.settings.bundle.windows.runtimeInstallMode, program_file());
  return run_plan(std::move(builder), make_run_plan(owned));
}

}  // namespace orvelle::shell
