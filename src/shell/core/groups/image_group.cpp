/*
 * Serves the image group. "new" builds an RGBA image from a width, a height and a flat list of
 * bytes, registers it as a resource under the caller's web view label and answers its id. "rgba"
 * and "size" look an image up by "rid" under the same label and answer its bytes or its
 * dimensions. "from_bytes" and "from_path" always fail with an explanation, because no image
 * decoding is built in.
 */
#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

using namespace std::string_view_literals;
using call_args::Read;

// Reads a side as an unsigned 32-bit number and rejects 0, so every image is at least 1 by 1
// pixel.
Read<std::uint32_t> side(const nlohmann::json& args, std::string_view name) {
  return call_args::number(args, name) | and_then([name](std::uint32_t value) -> Read<std::uint32_t> {
           if (value == 0) return std::unexpected("the argument " + std::string{name} + " must be at least 1");
           return value;
         });
}

Read<Image> pixels(const nlohmann::json& args, std::uint32_t width, std::uint32_t height) {
  const auto* rgba = call_args::field(args, "rgba");
  if (!rgba) return std::unexpected(call_args::missing("rgba"));
  const std::string notBytes = call_args::wrong_type("rgba", "a list of bytes (whole numbers from 0 to 255)");
  if (!rgba->is_array()) return std::unexpected(notBytes);
  // Both sides are below 2^32, so their product fits; four times it might not.
  const std::uint64_t count = std::uint64_t{width} * height;
  // Checks the byte count against width times height without multiplying by 4. For example, 2 by 3
  // pixels needs 24 entries: 24 % 4 is 0 and 24 / 4 is 6. With 25 or 20 entries the call fails
  // before any byte is read.
  if (rgba->size() % 4 != 0 || rgba->size() / 4 != count) {
    return std::unexpected("the image data holds " + std::to_string(rgba->size()) + " bytes, not 4 for each of " +
                           std::to_string(width) + " by " + std::to_string(height) + " pixels");
  }
  Image image{width, height, {}};
  image.rgba.reserve(rgba->size());
  for (const auto& byte : *rgba) {
    const auto value = call_args::whole_number(byte);
    // Each entry must be a whole number no greater than 255. The first entry that is not fails the
    // whole call with the same message as a value that is not a list.
    if (!value || *value > 255) return std::unexpected(notBytes);
    image.rgba.push_back(static_cast<std::uint8_t>(*value));
  }
  return image;
}

Read<Image> image_arg(const nlohmann::json& args) {
  return call_args::all(side(args, "width"), side(args, "height")) |
         and_then(call_args::spread(
             [&args](std::uint32_t width, std::uint32_t height) { return pixels(args, width, height); }));
}

// Adds a handler that reads an image of the caller's web view.
template <class Query>
void image_query(CommandGroup& group, std::string_view command, Resources& resources, Query query,
                 std::source_location where = std::source_location::current()) {
  group.handle(
      command,
      [&resources, query](const CheckedCall& call) {
        // The image is looked up by the caller's web view label together with the id, which is the
        // same label that "new" registers images under.
        return call_args::number(call.args, "rid") |
               and_then([&](ResourceId rid) { return resources.image(call.caller.webviewLabel, rid); }) |
               transform([&](const std::shared_ptr<const Image>& image) { return query(*image); });
      },
      where);
}

}  // namespace

void add_image_handlers(CommandGroup& group, const GroupServices& services) {
  Resources& resources = services.state.resources;
  for (const std::string_view command : {"from_bytes"sv, "from_path"sv}) {
    // Both commands are registered so that they answer a clear error rather than the placeholder
    // answer.
    group.handle(command, [command](const CheckedCall&) -> CommandResult {
      return std::unexpected("Command " + std::string{command} +
                             " is supported only when ICO or PNG image decoding is part of the build, "
                             "which it is not");
    });
  }
  group.handle("new", [&resources](const CheckedCall& call) {
    return image_arg(call.args) | transform([&](Image image) {
             return nlohmann::json(
                 resources.add(call.caller.webviewLabel, std::make_shared<const Image>(std::move(image))));
           });
  });
  image_query(group, "rgba", resources, [](const Image& image) { return nlohmann::json(image.rgba); });
  image_query(group, "size", resources, [](const Image& image) {
    return nlohmann::json{{"width", image.width}, {"height", image.height}};
  });
}

}  // namespace orvelle::shell
