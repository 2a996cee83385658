#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvelle::shell {

using ResourceId = std::uint32_t;

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Rows top to bottom, four bytes a pixel: red, green, blue, alpha.
  std::vector<std::uint8_t> rgba;
};

struct MenuNode;

// What a page refers to by id. Shared, so a menu that holds an item keeps it after its id is closed.
using Resource = std::variant<std::shared_ptr<const Image>, std::shared_ptr<MenuNode>>;

// The resources of the pages: one table for each web view, dropped with its document, and one of the
// application's, for what outlives a page (menus). Ids are unique across all tables.
class Resources {
 public:
  ResourceId add(std::string_view webview, Resource resource);
  ResourceId add_app(Resource resource);
  // What `id` names in the web view's table; nullptr when it names nothing there.
  const Resource* find(std::string_view webview, ResourceId id) const;
  const Resource* find_app(ResourceId id) const;
  // The image that `id` names in the web view's table or the application's.
  std::expected<std::shared_ptr<const Image>, std::string> image(std::string_view webview, ResourceId id) const;
  // Drops `id` from the web view's table, else from the application's; false when neither holds it.
  bool close(std::string_view webview, ResourceId id);
  // Drops a web view's whole table.
  void forget(std::string_view webview);

 private:
  using Table = std::map<ResourceId, Resource>;
  ResourceId next_ = 1;
  std::map<std::string, Table, std::less<>> webviews_;
  Table app_;
};

// "resource " + id + " not found"
std::string resource_not_found(ResourceId id);

}  // namespace orvelle::shell
