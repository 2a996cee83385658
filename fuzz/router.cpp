// The road of a request through the program's own access authority, for pages that call as the local page
// of window "main", as the local page of another window, as a remote page, with a wrong key and from a
// sub-frame. A wrong key or a sub-frame is dropped before the access check; every other message is answered
// once, in UTF-8; and no caller but the local page of "main" gets a value, save its own web view's data from
// the channel fetch. The input is one message per line: a digit for the caller, the command text, a tab, the
// argument text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "context/app_context.hpp"
#include "context/command_names.hpp"
#include "fake_host.hpp"
#include "fuzz_support.hpp"
#include "shell/core/bridge/call_limits.hpp"
#include "shell/core/bridge/request_router.hpp"
#include "shell/core/groups/group_registry.hpp"

namespace {

using orvelle::fuzz::require;
using namespace orvelle;

enum class Caller { LocalMain, LocalOther, Remote, WrongKey, SubFrame };

const shell::InvokeKey kKey = shell::InvokeKey::from_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
const std::string kOtherKey = shell::InvokeKey::from_bytes({}).text();

const context::AppContext& product() {
  static const context::AppContext ctx = context::build_app_context(assets::AssetTable{});
  return ctx;
}

shell::PageMessage message(Caller caller, std::string_view command, std::string_view arguments) {
  shell::PageMessage m{kKey.text(), command, arguments, "trevane://localhost/index.html", true, {"main", "main"}};
  switch (caller) {
    case Caller::LocalMain:
      break;
    case Caller::LocalOther:
      m.caller = {"other", "other"};
      break;
    case Caller::Remote:
      m.senderAddress = "https://dashboard.example/";
      break;
    case Caller::WrongKey:
      m.key = kOtherKey;
      break;
    case Caller::SubFrame:
      m.topFrame = false;
      break;
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  shell::testing::FakeHost host;
  host.windows["main"].title = "Orvelle Retail";
  host.windows["other"].title = "Other";
  shell::ShellState state{host};
  int checks = 0;
  const shell::RequestRouter router{
      kKey, std::nullopt, &product().accessAuthority,
      shell::builtin_groups(host, state, {{"Orvelle Retail", "0.1.0", "io.example.app"}, {}}),
      [&checks](const context::CommandCall&) { ++checks; }};
  // What waits for each web view, which only it may fetch.
  const nlohmann::json mine = "data of main";
  const nlohmann::json theirs = "data of other";
  state.channels.queue("main", mine);
  state.channels.queue("other", theirs);

  // The local and the remote page of window main are documents of the same web view, one after the other.
  bool mainShowsRemote = false;
  std::string_view rest = fuzz::text_of(data, size);
  while (!rest.empty()) {
    std::string_view line = fuzz::take_field(rest);
    if (line.empty()) continue;
    // "0" to "4", and every other byte as one of them.
    const auto caller = static_cast<Caller>((static_cast<unsigned char>(line.front()) + 256U - '0') % 5);
    line.remove_prefix(1);
    const std::string command{fuzz::take_field(line, '\t')};
    const std::string arguments{line};
    if ((caller == Caller::Remote) != mainShowsRemote && (caller == Caller::Remote || caller == Caller::LocalMain)) {
      mainShowsRemote = caller == Caller::Remote;
      state.document_replaced("main");
    }

    const int before = checks;
    const auto answer = router.route(message(caller, command, arguments));
    if (caller == Caller::WrongKey || caller == Caller::SubFrame) {
      require(!answer && checks == before, "a wrong key or a sub-frame is dropped before the access check");
      continue;
    }
    // A command text that no command can have is refused before anything else looks at it.
    const bool namesNoCommand = command.size() > shell::bridge::kMaxCommandBytes ||
                                command.find('\0') != std::string::npos || !fuzz::valid_utf8(command);
    require(answer.has_value() && checks == before + (namesNoCommand ? 0 : 1),
            "every other message is answered, after the access check unless its command text names no command");
    if (!*answer) {
      require(fuzz::valid_utf8(answer->error()), "an error text is UTF-8");
      continue;
    }
    require(!namesNoCommand, "a command text that names no command gets no value");
    const std::string reply = (*answer)->dump();
    if (caller == Caller::LocalMain) continue;
    require(command == context::kChannelFetchCommand, "only the local page of window main gets values of commands");
    require(**answer == (caller == Caller::Remote ? mine : theirs), "a web view fetches only its own data");
  }
  return 0;
}
