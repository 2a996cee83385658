// The menu model under any sequence of changes: each operation visits at most a few times the distinct
// nodes there are, however many paths lead through them; the graph stays free of cycles, nests at most
// the bound deep, and every menu on show stays within the bound of shown items; each node's holders match
// the menus that hold it; a refused change changes nothing; and the search finds the first node of an id
// depth first, as a plain search of every path does. The input is a sequence of operations, one byte of
// operation followed by the bytes it reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "shell/core/state/menu_model.hpp"

namespace {

using orvelle::fuzz::require;
using namespace orvelle::shell;
using Node = std::shared_ptr<MenuNode>;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ == size_; }
  std::size_t next(std::size_t below) { return empty() || below == 0 ? 0 : data_[at_++] % below; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Every node below the roots, each once.
std::vector<MenuNode*> reachable(const std::vector<Node>& roots) {
  std::vector<MenuNode*> out;
  std::unordered_set<const MenuNode*> seen;
  std::vector<MenuNode*> stack;
  for (const auto& root : roots) stack.push_back(root.get());
  while (!stack.empty()) {
    MenuNode* node = stack.back();
    stack.pop_back();
    if (!seen.insert(node).second) continue;
    out.push_back(node);
    for (const auto& item : node->items) stack.push_back(item.get());
  }
  return out;
}

// The deepest nesting below `node` by a search that marks the nodes on its way, failing on a cycle.
std::size_t nesting(const MenuNode& node, std::unordered_map<const MenuNode*, std::size_t>& done,
                    std::unordered_set<const MenuNode*>& open) {
  if (node.kind != MenuKind::Menu && node.kind != MenuKind::Submenu) return 0;
  if (const auto found = done.find(&node); found != done.end()) return found->second;
  require(open.insert(&node).second, "the menus hold no cycle");
  require(open.size() <= kMaxMenuNesting, "the menus nest at most the bound deep");
  std::size_t deepest = 0;
  for (const auto& item : node.items) deepest = std::max(deepest, nesting(*item, done, open));
  open.erase(&node);
  return done[&node] = deepest + 1;
}

// The items on show below `node`, path by path, stopping once past `limit`.
void count_paths(const MenuNode& node, std::size_t& count, std::size_t limit) {
  for (const auto& item : node.items) {
    if (++count > limit) return;
    count_paths(*item, count, limit);
    if (count > limit) return;
  }
}

// The first node of the id, depth first along every path; `steps` bounds the search, which gives up
// (with `gave_up` set) past it.
Node search(const MenuNode& menu, std::string_view id, std::size_t& steps, bool& gave_up) {
  for (const auto& item : menu.items) {
    if (++steps > 5000) {
      gave_up = true;
      return nullptr;
    }
    if (item->id == id) return item;
    if (auto found = search(*item, id, steps, gave_up)) return found;
    if (gave_up) return nullptr;
  }
  return nullptr;
}

using Edges = std::map<std::pair<const MenuNode*, const MenuNode*>, std::size_t>;

// Checks the graph below the roots and the menus on show.
void check_graph(const std::vector<Node>& nodes, const std::vector<Node>& shown) {
  std::vector<Node> roots = nodes;
  roots.insert(roots.end(), shown.begin(), shown.end());
  const auto live = reachable(roots);
  std::unordered_map<const MenuNode*, std::size_t> done;
  std::unordered_set<const MenuNode*> open;
  Edges held;
  Edges holding;
  for (MenuNode* node : live) {
    (void)nesting(*node, done, open);
    for (const auto& item : node->items) ++held[{node, item.get()}];
    for (const auto& holder : node->holders) {
      if (const auto menu = holder.lock()) ++holding[{menu.get(), node}];
    }
  }
  require(held == holding, "a node's holders are the menus that hold it");
  for (const auto& menu : shown) {
    std::size_t count = 0;
    count_paths(*menu, count, kMaxShownItems);
    require(count <= kMaxShownItems, "a menu on show shows at most the bound of items");
  }
}

bool known_refusal(std::string_view error) {
  return error.starts_with("resource ") || error.starts_with("submenu ") || error.starts_with("position ") ||
         (error.starts_with("menu ") &&
          error.ends_with(" would show more than " + std::to_string(kMaxShownItems) + " items"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  Resources resources;
  std::vector<Node> nodes;
  std::vector<Node> shown;
  const auto pick = [&]() -> Node { return nodes.empty() ? nullptr : nodes[in.next(nodes.size())]; };
  const auto id = [&] { return "id" + std::to_string(in.next(4)); };
  // Every node made, to count those alive.
  std::vector<std::weak_ptr<MenuNode>> made;
  std::size_t operations = 0;
  // Enough for a chain past the nesting bound.
  while (!in.empty() && ++operations <= 160) {
    const auto live = std::ranges::count_if(made, [](const auto& node) { return !node.expired(); });
    const auto visited = menu_nodes_visited();
    const std::size_t operation = in.next(8);
    switch (operation) {
      case 0: {
        if (nodes.size() >= 80) break;
        MenuNode node;
        node.kind = static_cast<MenuKind>(in.next(6));
        node.predefined = static_cast<PredefinedItem>(in.next(predefined_items().size()));
        node.id = in.next(5) == 0 ? "" : id();
        nodes.push_back(add_menu_node(resources, std::move(node)));
        made.push_back(nodes.back());
        break;
      }
      case 1: {
        const Node menu = pick();
        if (!menu) break;
        const std::size_t position = in.next(menu->items.size() + 2);
        std::vector<Node> items;
        for (std::size_t n = 1 + in.next(3); n > 0 && !nodes.empty(); --n) items.push_back(pick());
        const auto before = menu->items;
        const auto put = insert_items(menu, position, items, shown);
        if (!put) {
          require(known_refusal(put.error()), "a refusal has a known text");
          require(menu->items == before, "a refused change changes nothing");
          break;
        }
        auto expected = before;
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
        require(menu->items == expected, "the items go in where asked");
        break;
      }
      case 2: {
        const Node menu = pick();
        if (!menu || menu->items.empty()) break;
        const std::size_t position = in.next(menu->items.size());
        const Node expected = menu->items[position];
        require(remove_item(*menu, position) == expected, "the item taken out is the one at the position");
        break;
      }
      case 3: {
        const Node menu = pick();
        if (!menu) break;
        const std::string wanted = id();
        const Node found = find_item(*menu, wanted);
        std::size_t steps = 0;
        bool gaveUp = false;
        const Node expected = search(*menu, wanted, steps, gaveUp);
        if (!gaveUp) require(found == expected, "the first node of the id, depth first");
        break;
      }
      case 4: {
        const Node menu = pick();
        if (!menu || !has_field(*menu, MenuField::Items) || shown.size() >= 4) break;
        std::size_t count = 0;
        count_paths(*menu, count, kMaxShownItems);
        const auto showable = check_showable(*menu);
        require(showable.has_value() == (count <= kMaxShownItems), "a menu can be shown when it is within the bound");
        require(std::min(count, kMaxShownItems + 1) == shown_items(*menu), "the count of shown items");
        if (showable) shown.push_back(menu);
        break;
      }
      case 5:
        if (!shown.empty()) shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(in.next(shown.size())));
        break;
      case 6:
        if (!nodes.empty()) {
          const std::size_t at = in.next(nodes.size());
          (void)resources.close("", nodes[at]->rid);
          nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      case 7:
        nodes.push_back(default_menu(resources, {"Orvelle Retail", "0.1.0", {}, {}}));
        for (std::vector<Node> below{nodes.back()}; !below.empty();) {
          const Node node = below.back();
          below.pop_back();
          made.push_back(node);
          below.insert(below.end(), node->items.begin(), node->items.end());
        }
        break;
    }
    require(menu_nodes_visited() - visited <= 4 * static_cast<std::uint64_t>(live) + 4,
            "an operation visits a node at most once in each walk");
    // The whole graph after a change every few operations, as the check costs all of it.
    if (operation != 3 && operation != 4 && operations % 8 == 0) check_graph(nodes, shown);
  }
  check_graph(nodes, shown);
  return 0;
}
