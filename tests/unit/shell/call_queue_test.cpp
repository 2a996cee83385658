/*
 * Drives CallQueue through a fixture that keeps every piece of work the queue hands off the UI
 * thread, and runs that work only when a test calls finish_one, so each test controls the
 * interleaving. Calls enter through submit as PageMessages routed to a RequestRouter, whose
 * "record" command logs its n argument. Each answer is stored by call number together with the
 * order in which answers came. The tests cover small calls run at once, same-web-view calls held
 * behind large arguments, refusal before reading, page teardown, the per-web-view in-flight byte
 * limit, and hand-backs that outlive the queue.
 */
#include "shell/core/bridge/call_queue.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "context/app_context.hpp"
#include "shell/core/bridge/call_limits.hpp"

namespace orvelle::shell {
namespace {

using nlohmann::json;

// The same key builds every router here and stamps every submitted message, so the key check
// passes and the tests exercise only queueing and access.
const InvokeKey kKey = InvokeKey::from_bytes({7, 7, 7});
constexpr std::string_view kLocal = "trevane://localhost/index.html";
// In these tests, calls sent from kRemote are refused by the access check, while kLocal passes it.
constexpr std::string_view kRemote = "https://dashboard.example/";

// A function-local static builds the context once and keeps it alive for the whole run. That
// matters because each router is given a pointer into its accessAuthority.
const context::AppContext& product_context() {
  static const context::AppContext ctx = context::build_app_context(assets::AssetTable{});
  return ctx;
}

// A queue whose work away from the UI thread waits until the test lets it run, piece by piece, in order.
// The calls that waited are carried out at a stretch of `stretch`: by default so long that every stretch
// carries out all that can be.
struct QueueFixture : ::testing::Test {
  // queue is initialised from router, which is declared above it and so is already constructed
  // when this initialiser runs.
  explicit QueueFixture(std::chrono::steady_clock::duration stretch = std::chrono::hours{1}) : queue{router, offload(), stretch} {
    router.add_app_command("record", [this](const CheckedCall& call) -> CommandResult {
      carriedOut.push_back(call.args.at("n"));
      return call.args.at("n");
    });
  }
  CallQueue::Offload offload() {
    // The offload never runs anything itself. It appends the lane, the work and the hand-back so
    // that finish_one can run them later in arrival order.
    return [this](std::string_view lane, std::move_only_function<void()> work, std::move_only_function<void()> then) {
      away.push_back({std::string{lane}, std::move(work), std::move(then)});
    };
  }
  struct Piece {
    std::string lane;
    std::move_only_function<void()> work;
    std::move_only_function<void()> then;
  };
  std::deque<Piece> away;
  // The application command "record" notes its "n" argument when it is carried out, and answers it.
  std::vector<json> carriedOut;
  std::vector<std::string> accessChecks;
  RequestRouter router{
      kKey, std::nullopt, &product_context().accessAuthority, {}, [this](const context::CommandCall& call) {
        // Notes each command as access is checked, so tests can count checks apart from whether
        // the call ran.
        accessChecks.emplace_back(call.command);
      }};
  CallQueue queue;
  // What each call was answered, by its number; "dropped" for no answer.
  std::map<int, json> answers;
  std::vector<int> answerOrder;
  // The texts of the calls, kept as the backend keeps its messages.
  std::deque<std::string> texts;

  // Arguments {"n": n} padded to about `bytes`.
  std::string_view arguments(int n, std::size_t bytes = 0) {
    // A padding of kLarge x characters pushes the text past kReadInPlaceBytes, which makes the
    // queue read it away from the UI thread.
    std::string text = R"({"n":)" + std::to_string(n) + R"(,"pad":")" + std::string(bytes, 'x') + "\"}";
    // Kept in a deque so the returned view stays valid, because emplace_back on a deque does not
    // move earlier elements and the queue keeps these views after submit returns.
    return texts.emplace_back(std::move(text));
  }
  void submit(int number, std::string_view command, std::string_view args, std::string_view sender = kLocal,
              std::string_view webview = "main") {
    // The label is stored like the arguments because PageMessage is built from views.
    const std::string_view label = texts.emplace_back(webview);
    queue.submit(
        PageMessage{kKey.text(), command, args, sender, true, {label, label}}, nullptr,
        [this, number](std::optional<CommandResult> answer) {
          answerOrder.push_back(number);
          // An empty optional means the call got no answer at all; otherwise either the value or
          // the error is kept.
          if (!answer) {
            answers[number] = "dropped";
          } else {
            answers[number] = answer->has_value() ? json{{"value", **answer}} : json{{"error", answer->error()}};
          }
        });
  }
  // Runs the first piece of work away, then its hand-back.
  void finish_one() {
    ASSERT_FALSE(away.empty());
    Piece piece = std::move(away.front());
    away.pop_front();
    // Either function may be empty, so each is checked before it is called.
    if (piece.work) piece.work();
    if (piece.then) piece.then();
  }
  // One byte over the in-place limit, the smallest argument size that forces a read off the UI
  // thread.
  static constexpr std::size_t kLarge = CallQueue::kReadInPlaceBytes + 1;
};

TEST_F(QueueFixture, SmallCallsAreCarriedOutOnArrival) {
  submit(0, "record", arguments(0));
  submit(1, "record", arguments(1));
  // Below the limit nothing is offloaded, and both answers arrive before submit returns.
  EXPECT_TRUE(away.empty());
  EXPECT_EQ(carriedOut, (std::vector<json>{0, 1}));
  EXPECT_EQ(answers[1], json({{"value", 1}}));
  EXPECT_EQ(queue.waiting(), 0U);
}

TEST_F(QueueFixture, CallsBehindLargeArgumentsWaitAndAllAreCarriedOutInTheirOrder) {
  // Call 0 needs a read off the thread. Call 1 is small but waits behind it, and call 2 is refused
  // at once. Call 3 waits and needs its own read, and call 4 has malformed arguments but still
  // waits its turn. Call 5 comes from the "other" web view and runs immediately.
  submit(0, "record", arguments(0, kLarge));
  submit(1, "record", arguments(1));
  submit(2, "plugin:window|title", "{}", kRemote);
  submit(3, "record", arguments(3, kLarge));
  submit(4, "record", "{nope");
  submit(5, "record", arguments(5), kLocal, "other");
  EXPECT_EQ(carriedOut, (std::vector<json>{5})) << "another web view does not wait";
  EXPECT_EQ(accessChecks.size(), 6U) << "every call is checked on arrival";
  EXPECT_EQ(answerOrder, (std::vector<int>{2, 5})) << "a refused call waits for nothing";
  EXPECT_EQ(queue.waiting(), 4U);
  EXPECT_EQ(away.front().lane, "main");
  // The read of call 0 ends, and its hand-back runs 0 and then the small call 1. It stops at 3,
  // which needs its own read.
  finish_one();
  EXPECT_EQ(carriedOut, (std::vector<json>{5, 0, 1}));
  EXPECT_EQ(answerOrder, (std::vector<int>{2, 5, 0, 1}));
  // Once 3 has been read it runs, and then 4 is answered with its parse error, keeping submission
  // order.
  finish_one();
  EXPECT_EQ(carriedOut, (std::vector<json>{5, 0, 1, 3}));
  EXPECT_EQ(answerOrder, (std::vector<int>{2, 5, 0, 1, 3, 4}));
  EXPECT_EQ(answers[2], json({{"error", "Command plugin:window|title not allowed by ACL"}}));
  EXPECT_EQ(answers[4], json({{"error", "the arguments are not JSON"}}));
  EXPECT_EQ(queue.waiting(), 0U);
  // The large arguments, once used, are freed away from the UI thread too.
  EXPECT_EQ(away.size(), 2U);
  while (!away.empty()) finish_one();
}

// Every stretch carries out one call.
struct QueueOneAtATime : QueueFixture {
  // With a zero stretch, each hand-back carries out only one waiting call before it hands work
  // back again.
  QueueOneAtATime() : QueueFixture(std::chrono::steady_clock::duration::zero()) {}
};

TEST_F(QueueOneAtATime, CallsThatWaitedAreCarriedOutAStretchAtATime) {
  constexpr int kSmall = 100000;
  submit(0, "record", arguments(0, kLarge));
  for (int i = 1; i <= kSmall; ++i) submit(i, "record", arguments(i));
  // Only call 0 runs on this hand-back; the others are left to the further pieces the queue
  // offloads.
  finish_one();
  EXPECT_EQ(answerOrder, std::vector<int>{0}) << "the UI thread has its turn before the others are done";
  submit(kSmall + 1, "record", arguments(kSmall + 1));
  EXPECT_FALSE(answers.contains(kSmall + 1)) << "a call that comes meanwhile waits behind the others";
  while (!away.empty()) finish_one();
  ASSERT_EQ(answerOrder.size(), std::size_t{kSmall} + 2);
  // Every call, including the one submitted during the drain, is answered in submission order.
  for (int i = 0; i <= kSmall + 1; ++i) ASSERT_EQ(answerOrder[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(queue.waiting(), 0U);
}

TEST_F(QueueFixture, ARefusedCallIsNeverRead) {
  // Call 0 has large arguments but a refused sender, and call 1 passes access but its arguments
  // exceed kMaxArgumentBytes. Both are answered at once and nothing is offloaded.
  submit(0, "plugin:window|title", arguments(0, kLarge), kRemote);
  submit(1, "plugin:window|title", arguments(1, bridge::kMaxArgumentBytes), kLocal);
  EXPECT_TRUE(away.empty());
  EXPECT_EQ(answers[0], json({{"error", "Command plugin:window|title not allowed by ACL"}}));
  EXPECT_EQ(answers[1], json({{"error", "the arguments are larger than 8388608 bytes"}}));
}

TEST_F(QueueFixture, WhenThePageIsGoneItsWaitingCallsAreAnsweredSoAndNotCarriedOut) {
  submit(0, "record", arguments(0, kLarge));
  submit(1, "record", arguments(1));
  submit(2, "greet", "{}", kRemote);
  // The waiting calls of "main" are answered with an error and never run. Call 2 was already
  // answered when it arrived.
  queue.page_gone("main");
  EXPECT_EQ(answers[0], json({{"error", "the page that made the call is gone"}}));
  EXPECT_EQ(answers[1], json({{"error", "the page that made the call is gone"}}));
  EXPECT_EQ(answers[2], json({{"error", "Command greet not allowed by ACL"}})) << "answered on arrival";
  EXPECT_EQ(queue.waiting(), 0U);
  submit(3, "record", arguments(3));
  EXPECT_EQ(answers[3], json({{"value", 3}})) << "the next document's calls go on";
  // The read that was under way ends, and its value is only freed.
  finish_one();
  EXPECT_EQ(carriedOut, (std::vector<json>{3}));
  EXPECT_EQ(answerOrder, (std::vector<int>{2, 0, 1, 3}));
  // Call 0's read finished after its page had gone, so only call 3 ran. The one remaining piece
  // frees the large arguments.
  ASSERT_EQ(away.size(), 1U);
  finish_one();
}

TEST_F(QueueFixture, RefusesCallsBeyondTheBytesInFlightOfAWebView) {
  const std::size_t each = 7 * 1024 * 1024;
  // Each call holds its texts and a little more.
  const std::size_t fit = bridge::kMaxBytesInFlight / (each + 1024);
  for (std::size_t i = 0; i <= fit; ++i) submit(static_cast<int>(i), "record", arguments(static_cast<int>(i), each));
  // The in-flight limit applies per web view, so a call from "other" still runs right away.
  submit(100, "record", arguments(100), kLocal, "other");
  EXPECT_EQ(answers[100], json({{"value", 100}}));
  // Only the calls that fit were sent to be read, one piece each.
  EXPECT_EQ(away.size(), fit);
  while (!away.empty()) finish_one();
  for (std::size_t i = 0; i < fit; ++i) EXPECT_EQ(answers[static_cast<int>(i)], json({{"value", i}}));
  EXPECT_EQ(answers[static_cast<int>(fit)], json({{"error", "too many calls in flight"}}));
}

TEST(CallQueueLifetime, HandBacksThatComeAfterTheQueueIsGoneDoNothing) {
  std::deque<std::move_only_function<void()>> thens;
  const context::AppContext& ctx = product_context();
  RequestRouter router{kKey, std::nullopt, &ctx.accessAuthority, {}, {}};
  // The JSON around the padding puts the text over kReadInPlaceBytes, so the call goes through the
  // offload.
  std::string text = R"({"pad":")" + std::string(CallQueue::kReadInPlaceBytes, 'x') + "\"}";
  bool answered = false;
  {
    // This offload runs the work immediately but keeps the hand-back, which is called only after
    // the queue's scope has ended.
    CallQueue queue{router, [&](std::string_view, std::move_only_function<void()> work, std::move_only_function<void()> then) {
      if (work) work();
      if (then) thens.push_back(std::move(then));
    }};
    queue.submit(PageMessage{kKey.text(), "plugin:app|version", text, kLocal, true, {"main", "main"}}, nullptr,
                 [&](std::optional<CommandResult>) { answered = true; });
  }
  ASSERT_EQ(thens.size(), 1U);
  thens.front()();
  // Running the stored hand-back after the queue is destroyed must not reach the answer callback.
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace orvelle::shell
