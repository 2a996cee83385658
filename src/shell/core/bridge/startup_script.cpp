/*
 * Builds the page's bridge script by copying a fixed JavaScript template and replacing each marker
 * with its value: the optional prototype freeze, the command texts for channel fetch, event listen
 * and unlisten and the two window commands, the bridge object's name, the drag attribute and the
 * invoke key. The template is a function expression whose caller supplies post and subscribe.
 * Inside it, invoke turns the arguments into JSON text and posts them with the key. Deliver
 * fetches a channel's queued data and hands it to the handler that listen stored under that
 * channel. A capturing mousedown listener turns left presses inside a drag region into window
 * commands.
 */
#include "shell/core/bridge/startup_script.hpp"

#include <string_view>

#include "context/command_names.hpp"
#include "shell/core/bridge/protocol_names.hpp"

namespace orvelle::shell {
namespace {

// @FREEZE@, @BRIDGE@, @DRAG@, @KEY@ and the command markers (@FETCH@, @LISTEN@, @UNLISTEN@,
// @START_DRAGGING@, @TOGGLE_MAXIMIZE@) are replaced; none of them needs escaping (a statement, an
// identifier, an attribute name, command keys and hex digits). Everything the bridge calls later is captured
// here, while the page has not run yet.
constexpr std::string_view kBridge = R"js((function (post, subscribe) {
  'use strict';@FREEZE@
  var global = window;
  if (typeof post !== 'function') return;
  var key = '@KEY@';
  var PromiseCtor = Promise;
  var then = Promise.prototype.then;
  var stringify = JSON.stringify;
  var apply = Reflect.apply;
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var create = Object.create;
  var StringCtor = String;
  var closest = Element.prototype.closest;
  var addListener = EventTarget.prototype.addEventListener;
  var invoke = function (command, args) {
    return new PromiseCtor(function (resolve, reject) {
      if (typeof command !== 'string') {
        reject('the command must be a string');
        return;
      }
      var text;
      try {
        text = apply(stringify, undefined, [args === undefined ? {} : args]);
      } catch (e) {
        reject('the arguments cannot be sent: ' + StringCtor(e));
        return;
      }
      if (typeof text !== 'string') {
        reject('the arguments cannot be sent: they have no JSON form');
        return;
      }
      post(key, command, text, resolve, reject);
    });
  };
  var quietly = function () {};
  // The page's event handlers by the channel of their listener.
  var handlers = create(null);
  var deliver = function (channel) {
    apply(then, invoke('@FETCH@', { channel: channel }), [function (event) {
      var handler = handlers[channel];
      if (typeof handler === 'function') handler(event);
    }, quietly]);
  };
  if (typeof subscribe === 'function') subscribe(deliver);
  var listen = function (event, handler) {
    if (typeof handler !== 'function') {
      return new PromiseCtor(function (resolve, reject) { reject('the handler must be a function'); });
    }
    return apply(then, invoke('@LISTEN@', { event: event }), [function (listener) {
      var channel = listener.channel;
      var id = listener.id;
      handlers[channel] = handler;
      return function unlisten() {
        if (handlers[channel] !== handler) return new PromiseCtor(function (resolve) { resolve(null); });
        delete handlers[channel];
        return invoke('@UNLISTEN@', { event: event, id: id });
      };
    }]);
  };
  var onPress = function (event) {
    if (event.button !== 0) return;
    var region;
    try {
      region = apply(closest, event.target, ['[@DRAG@]']);
    } catch (e) {
      return;
    }
    if (!region) return;
    var command = event.detail === 2 ? '@TOGGLE_MAXIMIZE@' : '@START_DRAGGING@';
    apply(then, invoke(command, {}), [undefined, quietly]);
  };
  apply(addListener, global, ['mousedown', onPress, true]);
  defineProperty(global, '@BRIDGE@', {
    value: freeze({ invoke: invoke, listen: listen }),
    writable: false,
    enumerable: false,
    configurable: false
  });
})
)js";

// The next search starts just past the inserted value, so a value that contains the marker is not
// replaced again and the loop always ends. Example: text "@KEY@@KEY@" with value "ab" finds the
// marker at 0 and gives "ab@KEY@", then searches from 2, finds it there and gives "abab".
void replace_all(std::string& text, std::string_view marker, std::string_view value) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

}  // namespace

// The key is replaced last, so its text is never searched for any other marker.
std::string startup_script(std::string_view key, const StartupScriptOptions& options) {
  std::string bridge{kBridge};
  // When the option is set, the statement lands right after 'use strict'; on a line of its own;
  // when it is not, the marker simply disappears.
  replace_all(bridge, "@FREEZE@", options.freezePrototype ? "\n  Object.freeze(Object.prototype);" : "");
  replace_all(bridge, "@FETCH@", context::kChannelFetchCommand);
  replace_all(bridge, "@LISTEN@", context::plugin_command("event", "listen"));
  replace_all(bridge, "@UNLISTEN@", context::plugin_command("event", "unlisten"));
  replace_all(bridge, "@START_DRAGGING@", context::plugin_command("window", "start_dragging"));
  replace_all(bridge, "@TOGGLE_MAXIMIZE@", context::plugin_command("window", "internal_toggle_maximize"));
  replace_all(bridge, "@BRIDGE@", bridge::kBridgeObject);
  replace_all(bridge, "@DRAG@", bridge::kDragRegionAttribute);
  replace_all(bridge, "@KEY@", key);
  return bridge;
}

}  // namespace orvelle::shell
