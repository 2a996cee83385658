/*
 * Tests the event and image command groups, calling them directly on the fake host through the
 * Groups fixture. A web view that listens gets its own channel. emit and emit_to queue data on the
 * matching channels and tell the host once per queued piece, and the page drains a channel with
 * fetch. Images made with image|new are resources of the calling web view, freed by
 * resources|close or when that web view loads a new document. Failures are compared by their whole
 * text.
 */
#include "groups_fixture.hpp"
#include "shell/core/state/event_hub.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

// Names made only of marks, such as "::", pass, so a name need not start with a letter or digit.
TEST(EventName, AllowsLettersDigitsAndFourMarksOnly) {
  for (const std::string_view good : {"a", "Z9", "menu-item:x/y_1", "::", "some_event-name"}) {
    EXPECT_TRUE(check_event_name(good).has_value()) << good;
  }
  using namespace std::string_view_literals;
  // The sv literals keep the embedded NUL. A plain "a\0b" would turn into the view "a", which is a
  // valid name. The list also covers the empty name, a space, a dot, a star, bytes outside ASCII
  // and a newline.
  for (const std::string_view bad : {""sv, "a b"sv, "a.b"sv, "a*"sv, "caf\xc3\xa9"sv, "a\n"sv, "a\0b"sv}) {
    const auto checked = check_event_name(bad);
    ASSERT_FALSE(checked.has_value()) << bad;
    // The message quotes the name exactly as given, raw bytes included.
    EXPECT_EQ(checked.error(), "the event name \"" + std::string{bad} +
                                   "\" is not valid: it must hold letters, digits, \"-\", \"/\", \":\" and \"_\" "
                                   "only, and at least one");
  }
}

// Adds listen and drain helpers on top of GroupsFixture, which gives it the windows "main" and
// "other".
struct EventGroup : GroupsFixture {
  // Listens as the page in `webview` does and returns {"id", "channel"}.
  json listen(std::string_view event, std::string_view webview) {
    // value fails the test if the call errors, so callers can index the result without checking
    // it.
    return value("event|listen", {{"event", event}}, webview);
  }
  // What the page in `webview` fetches for its listener, in order, until nothing is left.
  std::vector<json> delivered(const json& listener, std::string_view webview) {
    std::vector<json> events;
    // fetch takes the web view and the channel, and it consumes what it returns. A second
    // delivered call for the same listener yields only data queued after the first call, which the
    // emit_to test relies on.
    while (auto data = state.channels.fetch(std::string{webview}, listener["channel"].get<ChannelStore::Channel>())) {
      events.push_back(std::move(*data));
    }
    return events;
  }
};

TEST_F(EventGroup, EmitReachesEveryListenerOfTheEventAndTellsItsPage) {
  const auto inMain = listen("saved", "main");
  const auto inOther = listen("saved", "other");
  const auto unrelated = listen("closed", "main");
  // Each listener gets its own channel, even for the same event in different web views.
  EXPECT_NE(inMain["channel"], inOther["channel"]);
  // emit answers null. The second emit has no payload, which reaches the page as "payload": null.
  EXPECT_EQ(value("event|emit", {{"event", "saved"}, {"payload", {{"n", 1}}}}), json(nullptr));
  EXPECT_EQ(value("event|emit", {{"event", "saved"}}), json(nullptr));

  // Each entry carries the event name, the receiving listener's id and the payload, in emit order.
  EXPECT_EQ(delivered(inMain, "main"),
            (std::vector<json>{{{"event", "saved"}, {"id", inMain["id"]}, {"payload", {{"n", 1}}}},
                               {{"event", "saved"}, {"id", inMain["id"]}, {"payload", nullptr}}}));
  EXPECT_EQ(delivered(inOther, "other").size(), 2U);
  // A listener of another event in the same web view gets nothing.
  EXPECT_TRUE(delivered(unrelated, "main").empty());
  // Each piece of data is announced once, with its channel only.
  const auto mainChannel = inMain["channel"].get<ChannelStore::Channel>();
  const auto otherChannel = inOther["channel"].get<ChannelStore::Channel>();
  // Notices are made while emitting, not while fetching. Two emits to two listeners give four,
  // with main before other each time.
  EXPECT_EQ(host.notified, (std::vector<std::pair<std::string, ChannelStore::Channel>>{
                               {"main", mainChannel}, {"other", otherChannel}, {"main", mainChannel}, {"other", otherChannel}}));
}

// target may be one label or a list of labels.
TEST_F(EventGroup, EmitToReachesOnlyTheNamedTargets) {
  const auto inMain = listen("ping", "main");
  const auto inOther = listen("ping", "other");
  EXPECT_EQ(value("event|emit_to", {{"target", "other"}, {"event", "ping"}, {"payload", 1}}), json(nullptr));
  // main was not named, so its listener has nothing waiting.
  EXPECT_TRUE(delivered(inMain, "main").empty());
  EXPECT_EQ(delivered(inOther, "other").size(), 1U);
  // The list form reaches both web views.
  EXPECT_EQ(value("event|emit_to", {{"target", {"main", "other"}}, {"event", "ping"}}), json(nullptr));
  EXPECT_EQ(delivered(inMain, "main").size(), 1U);
  EXPECT_EQ(delivered(inOther, "other").size(), 1U);
  // An unknown target is not an error. It queues and notifies nothing, so the count is 1 from the
  // first emit_to plus 2 from the second.
  EXPECT_EQ(value("event|emit_to", {{"target", "nobody"}, {"event", "ping"}}), json(nullptr));
  EXPECT_EQ(host.notified.size(), 3U);
}

// Listeners are owned by the web view that made them, so the id alone is not enough to remove one.
TEST_F(EventGroup, UnlistenStopsDeliveryOnlyForTheCallersOwnListener) {
  const auto inMain = listen("tick", "main");
  const json args{{"event", "tick"}, {"id", inMain["id"]}};
  // The id is shown as its JSON text.
  const std::string none = "this web view has no listener " + inMain["id"].dump() + " of the event \"tick\"";
  // The id exists, but it belongs to main, so "other" is told it has no such listener.
  EXPECT_EQ(shown(call("event|unlisten", args, "other")), shown(failure(none)));
  // The right id under the wrong event name also fails.
  EXPECT_EQ(shown(call("event|unlisten", {{"event", "tock"}, {"id", inMain["id"]}})),
            shown(failure("this web view has no listener " + inMain["id"].dump() + " of the event \"tock\"")));
  // Queues one tick before unlisten, so the next check shows that pending data is dropped along
  // with the listener.
  value("event|emit", {{"event", "tick"}});
  EXPECT_EQ(value("event|unlisten", args), json(nullptr));
  // What waited for the listener goes with it.
  EXPECT_TRUE(delivered(inMain, "main").empty());
  value("event|emit", {{"event", "tick"}});
  EXPECT_TRUE(delivered(inMain, "main").empty());
  // A listener can be removed only once. The second attempt gets the same text as a foreign
  // caller.
  EXPECT_EQ(shown(call("event|unlisten", args)), shown(failure(none)));
}

// The "other" listener keeps both ticks, one emitted before the reload of main and one after.
TEST_F(EventGroup, ANewDocumentLosesTheListenersOfTheOneBefore) {
  const auto before = listen("tick", "main");
  const auto elsewhere = listen("tick", "other");
  value("event|emit", {{"event", "tick"}});
  // Only main's listeners and their queued data go. Later emits no longer reach the old listener.
  state.document_replaced("main");
  EXPECT_TRUE(delivered(before, "main").empty());
  value("event|emit", {{"event", "tick"}});
  EXPECT_TRUE(delivered(before, "main").empty());
  EXPECT_EQ(delivered(elsewhere, "other").size(), 2U);
}

// The id limit in the last case is the unsigned 32-bit range.
TEST_F(EventGroup, BadArguments) {
  expect_answers(*this, {
      {"event|listen", json::object(), failure("the argument event is missing")},
      {"event|listen", {{"event", 5}}, failure("the argument event must be a string")},
      {"event|listen", {{"event", "a b"}},
       failure("the event name \"a b\" is not valid: it must hold letters, digits, \"-\", \"/\", \":\" and \"_\" "
               "only, and at least one")},
      {"event|emit", {{"event", ""}},
       failure("the event name \"\" is not valid: it must hold letters, digits, \"-\", \"/\", \":\" and \"_\" "
               "only, and at least one")},
      {"event|emit_to", {{"event", "x"}}, failure("the argument target is missing")},
      {"event|emit_to", {{"event", "x"}, {"target", {"main", 2}}},
       failure("the argument target must be a string or a list of strings")},
      {"event|unlisten", {{"event", "x"}}, failure("the argument id is missing")},
      {"event|unlisten", {{"event", "x"}, {"id", -1}}, failure("the argument id must be a whole number from 0 to 4294967295")},
  });
  // None of the refused listen calls left a listener behind.
  EXPECT_TRUE(state.events.listeners().empty());
}

struct ImageGroup : GroupsFixture {};

TEST_F(ImageGroup, NewKeepsThePixelsForTheCallersWebView) {
  // Eight bytes: 4 for each of 2 by 1 pixels.
  const json pixels = json::array({255, 0, 0, 255, 0, 255, 0, 128});
  // The rid comes back as an unsigned number.
  const auto rid = value("image|new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(rid.is_number_unsigned());
  expect_answers(*this, {
      {"image|size", {{"rid", rid}}, json{{"width", 2}, {"height", 1}}},
      {"image|rgba", {{"rid", rid}}, pixels},
  });
  // The image belongs to main, so "other" cannot see it.
  EXPECT_EQ(shown(call("image|size", {{"rid", rid}}, "other")), shown(failure("resource " + rid.dump() + " not found")));
  EXPECT_EQ(value("resources|close", {{"rid", rid}}), json(nullptr));
  // After close, the rid is gone for every command, and closing again fails.
  expect_answers(*this, {
      {"image|rgba", {{"rid", rid}}, failure("resource " + rid.dump() + " not found")},
      {"resources|close", {{"rid", rid}}, failure("resource " + rid.dump() + " not found")},
  });
}

// rgba must be a JSON list of bytes. A string such as base64 text is refused, and so are values
// outside 0 to 255.
TEST_F(ImageGroup, ChecksItsArguments) {
  const json four = json::array({1, 2, 3, 4});
  expect_answers(*this, {
      {"image|new", {{"rgba", four}, {"width", 1}}, failure("the argument height is missing")},
      {"image|new", {{"rgba", four}, {"width", 0}, {"height", 1}}, failure("the argument width must be at least 1")},
      {"image|new", {{"rgba", four}, {"width", 1.5}, {"height", 1}},
       failure("the argument width must be a whole number from 0 to 4294967295")},
      {"image|new", {{"width", 1}, {"height", 1}}, failure("the argument rgba is missing")},
      {"image|new", {{"rgba", "AQIDBA=="}, {"width", 1}, {"height", 1}},
       failure("the argument rgba must be a list of bytes (whole numbers from 0 to 255)")},
      {"image|new", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
       failure("the argument rgba must be a list of bytes (whole numbers from 0 to 255)")},
      {"image|new", {{"rgba", {1, 2, 3, -4}}, {"width", 1}, {"height", 1}},
       failure("the argument rgba must be a list of bytes (whole numbers from 0 to 255)")},
      {"image|new", {{"rgba", four}, {"width", 2}, {"height", 1}},
       failure("the image data holds 4 bytes, not 4 for each of 2 by 1 pixels")},
      {"image|new", {{"rgba", {1, 2, 3, 4, 5}}, {"width", 1}, {"height", 1}},
       failure("the image data holds 5 bytes, not 4 for each of 1 by 1 pixels")},
      // Four times the pixel count wraps to 0 in 64 bits: an empty list must not pass for it.
      {"image|new", {{"rgba", json::array()}, {"width", 2147483648U}, {"height", 2147483648U}},
       failure("the image data holds 0 bytes, not 4 for each of 2147483648 by 2147483648 pixels")},
      {"image|size", {{"rid", "1"}}, failure("the argument rid must be a whole number from 0 to 4294967295")},
      {"image|rgba", json::object(), failure("the argument rid is missing")},
      {"resources|close", {{"rid", 99}}, failure("resource 99 not found")},
  });
}

TEST_F(ImageGroup, ANewDocumentLosesTheImagesOfTheOneBefore) {
  const auto rid = value("image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  // Replacing main's document frees its images, and the rid no longer resolves.
  state.document_replaced("main");
  EXPECT_EQ(shown(call("image|size", {{"rid", rid}})), shown(failure("resource " + rid.dump() + " not found")));
}

// window|set_title is served by its group but has no handler, so it answers with a not-implemented
// failure that names the command first and then the plugin.
TEST_F(ImageGroup, PlaceholderAnswersAServedCommandWithoutHandler) {
  EXPECT_EQ(shown(call("window|set_title", {{"title", "x"}})),
            shown(failure("Command set_title of plugin window is not implemented by this shell yet")));
}

}  // namespace
}  // namespace orvelle::shell::testing
