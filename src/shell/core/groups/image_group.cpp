#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

using namespace std::string_view_literals;

std::string not_found(ResourceId rid) { return "resource " + std::to_string(rid) + " not found"; }

call_args::Read<std::uint32_t> side(const nlohmann::json& args, std::string_view name) {
  auto value = call_args::number(args, name);
  if (value && *value == 0) return std::unexpected("the argument " + std::string{name} + " must be at least 1");
  return value;
}

std::expected<Image, std::string> image_arg(const nlohmann::json& args) {
  const auto width = side(args, "width");
  if (!width) return std::unexpected(width.error());
  const auto height = side(args, "height");
  if (!height) return std::unexpected(height.error());
  const auto* rgba = call_args::field(args, "rgba");
  if (!rgba) return std::unexpected(call_args::missing("rgba"));
  const std::string notBytes = call_args::wrong_type("rgba", "a list of bytes (whole numbers from 0 to 255)");
  if (!rgba->is_array()) return std::unexpected(notBytes);
  // Both sides are below 2^32, so their product fits; four times it might not.
  const std::uint64_t pixels = std::uint64_t{*width} * *height;
  if (rgba->size() % 4 != 0 || rgba->size() / 4 != pixels) {
    return std::unexpected("the image data holds " + std::to_string(rgba->size()) + " bytes, not 4 for each of " +
                           std::to_string(*width) + " by " + std::to_string(*height) + " pixels");
  }
  Image image{*width, *height, {}};
  image.rgba.reserve(rgba->size());
  for (const auto& byte : *rgba) {
    const auto value = call_args::whole_number(byte);
    if (!value || *value > 255) return std::unexpected(notBytes);
    image.rgba.push_back(static_cast<std::uint8_t>(*value));
  }
  return image;
}

// Adds a handler that reads an image of the caller's web view.
template <class Read>
void image_query(CommandGroup& group, std::string_view command, Resources& resources, Read read) {
  group.handle(command, [&resources, read](const CommandCall& call) -> CommandResult {
    const auto rid = call_args::number(call.args, "rid");
    if (!rid) return std::unexpected(rid.error());
    const auto image = caller_image(resources, call.caller, *rid);
    if (!image) return std::unexpected(image.error());
    return read(**image);
  });
}

}  // namespace

std::expected<std::shared_ptr<const Image>, std::string> caller_image(const Resources& resources,
                                                                      const Caller& caller, ResourceId rid) {
  const Resource* resource = resources.find(caller.webviewLabel, rid);
  if (!resource) resource = resources.find_app(rid);
  if (!resource) return std::unexpected(not_found(rid));
  const auto* image = std::get_if<std::shared_ptr<const Image>>(resource);
  if (!image) return std::unexpected("resource " + std::to_string(rid) + " is not an image");
  return *image;
}

void add_image_handlers(CommandGroup& group, Resources& resources) {
  for (const std::string_view command : {"from_bytes"sv, "from_path"sv}) {
    group.handle(command, [command](const CommandCall&) -> CommandResult {
      return std::unexpected("Command " + std::string{command} +
                             " is supported only when ICO or PNG image decoding is part of the build, "
                             "which it is not");
    });
  }
  group.handle("new", [&resources](const CommandCall& call) -> CommandResult {
    auto image = image_arg(call.args);
    if (!image) return std::unexpected(image.error());
    return resources.add(call.caller.webviewLabel, std::make_shared<const Image>(std::move(*image)));
  });
  image_query(group, "rgba", resources, [](const Image& image) { return nlohmann::json(image.rgba); });
  image_query(group, "size", resources, [](const Image& image) {
    return nlohmann::json{{"width", image.width}, {"height", image.height}};
  });
}

void add_resources_handlers(CommandGroup& group, Resources& resources) {
  group.handle("close", [&resources](const CommandCall& call) -> CommandResult {
    const auto rid = call_args::number(call.args, "rid");
    if (!rid) return std::unexpected(rid.error());
    if (!resources.close(call.caller.webviewLabel, *rid)) return std::unexpected(not_found(*rid));
    return nullptr;
  });
}

}  // namespace orvelle::shell
