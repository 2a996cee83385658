#include "patterns.hpp"

#include <array>

#include "context/command_names.hpp"
#include "shell/core/origin/own_origin.hpp"

namespace orvelle::bench {
namespace {

// @FETCH@ (the channel fetch command), @OWN@ (the shell's own origin, with its slash) and @PATTERN@ are
// replaced. `padded(bytes)` and `dense(bytes)` are channel fetch arguments of about `bytes` as JSON text: one
// long string, cheap to read, or an array of zeros, the costliest JSON to read per byte.
constexpr std::string_view kPage = R"html(<!doctype html>
<meta charset="utf-8">
<title>hostile</title>
<body>
<script>
'use strict';
const bridge = window.__SHELL_BRIDGE__;
const MiB = 1024 * 1024;
const FETCH = '@FETCH@';
const OWN = '@OWN@';
const REFUSED = 'plugin:app|version';
const mark = (name, body) => fetch('/' + name, {method: 'POST', body: body || '', cache: 'no-store'});
const padded = (bytes) => ({channel: 1, padding: 'x'.repeat(bytes - 32)});
const dense = (bytes) => ({channel: 1, padding: new Array(bytes / 2 - 32).fill(0)});
// What came back: how many calls resolved and were refused, how many distinct refusal texts, the longest.
const summary = (results) => {
  const texts = new Set();
  let resolved = 0, refused = 0, longest = 0;
  for (const result of results) {
    if (result.status === 'fulfilled') { ++resolved; continue; }
    ++refused;
    const text = String(result.reason);
    longest = Math.max(longest, text.length);
    texts.add(text.length + ':' + text.slice(0, 200));
  }
  return JSON.stringify({resolved, refused, texts: texts.size, longest});
};
const pattern = async () => {
@PATTERN@
};
addEventListener('load', async () => {
  await mark('ready');
  await mark('go');
  let result;
  try {
    result = await pattern();
  } catch (e) {
    result = JSON.stringify({error: String(e)});
  }
  await mark('done', result);
});
</script>
)html";

// dense(8 * MiB) is an array of 4,194,304 − 32 = 4,194,272 zeros, each about two bytes as JSON
// ("0,"), so about 8 MiB per call; "started" is posted without waiting, once all 30 calls are
// sent.
constexpr std::string_view kChannelFlood = R"js(
  const argument = dense(8 * MiB);
  const calls = [];
  for (let i = 0; i < 30; ++i) calls.push(bridge.invoke(FETCH, argument));
  mark('started');
  return summary(await Promise.allSettled(calls));
)js";

// The size falls on the command name, with an empty argument object.
constexpr std::string_view kHugeCommand = R"js(
  return summary(await Promise.allSettled([bridge.invoke('x'.repeat(256 * MiB), {})]));
)js";

// padded(16 * MiB) is one string of 16,777,216 − 32 'x's, so the object comes to about 16 MiB as
// JSON text.
constexpr std::string_view kArgument16 = R"js(
  return summary(await Promise.allSettled([bridge.invoke(FETCH, padded(16 * MiB))]));
)js";
constexpr std::string_view kArgument64 = R"js(
  return summary(await Promise.allSettled([bridge.invoke(FETCH, padded(64 * MiB))]));
)js";
constexpr std::string_view kArgument256 = R"js(
  return summary(await Promise.allSettled([bridge.invoke(FETCH, padded(256 * MiB))]));
)js";

// Each call is awaited before the next is sent, so only one is ever in flight.
constexpr std::string_view kRefusedInTurn = R"js(
  const results = [];
  for (let i = 0; i < 100000; ++i) results.push(...await Promise.allSettled([bridge.invoke(REFUSED)]));
  return summary(results);
)js";

// All 100,000 calls are sent before any is awaited.
constexpr std::string_view kRefusedAtOnce = R"js(
  const calls = [];
  for (let i = 0; i < 100000; ++i) calls.push(bridge.invoke(REFUSED));
  mark('started');
  return summary(await Promise.allSettled(calls));
)js";

// Fifty requests in flight at a time. The answers are opaque to the page, but each is made in full.
constexpr std::string_view kOwnOriginFetches = R"js(
  const results = [];
  let next = 0;
  const worker = async () => {
    while (next < 100000) {
      ++next;
      try {
        const answer = await fetch(OWN + 'index.html', {mode: 'no-cors', cache: 'no-store'});
        await answer.arrayBuffer();
        results.push({status: 'fulfilled'});
      } catch (e) {
        results.push({status: 'rejected', reason: e});
      }
    }
  };
  await Promise.all(Array.from({length: 50}, worker));
  return summary(results);
)js";

// Each print() arms the next on a zero timeout once it returns, and the pattern resolves at once,
// so "done" is posted while printing goes on.
constexpr std::string_view kPrintAgain = R"js(
  const again = () => { window.print(); setTimeout(again, 0); };
  setTimeout(again, 0);
  return JSON.stringify({printing: true});
)js";

// Odd links use a data: URL, even ones a blob URL, with 10 ms between clicks.
constexpr std::string_view kDownloadBurst = R"js(
  for (let i = 0; i < 50; ++i) {
    const link = document.createElement('a');
    link.href = i % 2 ? 'data:application/octet-stream,report%20' + i : URL.createObjectURL(new Blob(['report ' + i]));
    link.download = 'report-' + i + '.txt';
    document.body.append(link);
    link.click();
    link.remove();
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  return JSON.stringify({downloads: 50});
)js";

// The second row reuses the flood script, but its drive closes the window while the calls are
// still out.
constexpr std::array kPatterns{
    Pattern{"30 channel fetches, ~8 MiB arguments", kChannelFlood},
    Pattern{"the same, window closed meanwhile", kChannelFlood, Drive::CloseMeanwhile},
    Pattern{"one call, 256 MiB command text", kHugeCommand},
    Pattern{"one call, 16 MiB argument", kArgument16},
    Pattern{"one call, 64 MiB argument", kArgument64},
    Pattern{"one call, 256 MiB argument", kArgument256},
    Pattern{"100,000 refused calls, one by one", kRefusedInTurn},
    Pattern{"100,000 refused calls, at once", kRefusedAtOnce},
    Pattern{"100,000 fetches of the own origin", kOwnOriginFetches},
    Pattern{"window.print() again on each cancel, then close", kPrintAgain, Drive::CancelDialogs},
    Pattern{"50 downloads in a burst", kDownloadBurst, Drive::UntilDone, true},
};

void replace_all(std::string& text, std::string_view marker, std::string_view value) {
  // The search resumes past the inserted value, so a value that contains the marker is not
  // expanded again.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

}  // namespace

std::span<const Pattern> patterns() { return kPatterns; }

std::string page(const Pattern& pattern) {
  std::string html{kPage};
  // The two constants are replaced before the pattern is spliced in, so scripts reach them through
  // the JS constants FETCH and OWN, never through the markers.
  replace_all(html, "@FETCH@", context::kChannelFetchCommand);
  replace_all(html, "@OWN@", shell::kOwnRoot);
  replace_all(html, "@PATTERN@", pattern.script);
  return html;
}

std::string startup_page() {
  return R"html(<!doctype html>
<meta charset="utf-8">
<title>start-up</title>
<script>
addEventListener('load', () => fetch('/ready', {method: 'POST', cache: 'no-store'}));
</script>
)html";
}

}  // namespace orvelle::bench
