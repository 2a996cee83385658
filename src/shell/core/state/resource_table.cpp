/*
 * Keeps resources in one table per web view plus one application table, all numbered from the
 * single counter next_, so an id names at most one resource across every table. image looks in the
 * web view's table and then in the application's; close tries them in the same order. forget drops
 * a web view's whole table at once.
 */
#include "shell/core/state/resource_table.hpp"

namespace orvelle::shell {
namespace {

// Points at the value stored under `id`, or is nullptr when the table has no such id; the web view
// tables and the application table share it.
template <class Table>
auto* entry(Table& table, ResourceId id) {
  const auto found = table.find(id);
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace

ResourceId Resources::add(std::string_view webview, Resource resource) {
  auto table = webviews_.find(webview);
  // A web view's table is made when its first resource is added.
  if (table == webviews_.end()) table = webviews_.emplace(std::string{webview}, Table{}).first;
  table->second.emplace(next_, std::move(resource));
  // The post-increment returns the id just used and moves the counter on, so no id is handed out
  // twice.
  return next_++;
}

ResourceId Resources::add_app(Resource resource) {
  app_.emplace(next_, std::move(resource));
  return next_++;
}

const Resource* Resources::find(std::string_view webview, ResourceId id) const {
  const auto table = webviews_.find(webview);
  return table == webviews_.end() ? nullptr : entry(table->second, id);
}

const Resource* Resources::find_app(ResourceId id) const { return entry(app_, id); }

std::expected<std::shared_ptr<const Image>, std::string> Resources::image(std::string_view webview,
                                                                         ResourceId id) const {
  const Resource* resource = find(webview, id);
  if (!resource) resource = find_app(id);
  if (!resource) return std::unexpected(resource_not_found(id));
  const auto* image = std::get_if<std::shared_ptr<const Image>>(resource);
  if (!image) return std::unexpected("resource " + std::to_string(id) + " is not an image");
  return *image;
}

bool Resources::close(std::string_view webview, ResourceId id) {
  if (const auto table = webviews_.find(webview); table != webviews_.end() && table->second.erase(id) != 0) {
    return true;
  }
  // An id not in the web view's table is closed in the application table when it is there.
  return app_.erase(id) != 0;
}

void Resources::forget(std::string_view webview) {
  if (const auto table = webviews_.find(webview); table != webviews_.end()) webviews_.erase(table);
}

std::string resource_not_found(ResourceId id) { return "resource " + std::to_string(id) + " not found"; }

}  // namespace orvelle::shell
