#pragma once

#include <chrono>

namespace orvelle::testing {

// The factor by which the tests stretch every bound they wait for: the variable ORVELLE_TEST_TIME_FACTOR,
// which CTest sets from the build's setting of that name (the sanitizer build's is larger, and a slow
// machine raises it), else 1.
int time_factor();

// `bound` stretched by the factor.
std::chrono::milliseconds scaled(std::chrono::milliseconds bound);

// Records that a wait of the current test took `took` of its stretched bound `bound`. When the test ends,
// its longest wait relative to its bound is printed on one line,
// "[  WAITED  ] <test>: <took> ms of <bound> ms", which the run's summary of its slowest tests reads.
void note_wait(std::chrono::steady_clock::duration took, std::chrono::milliseconds bound);

}  // namespace orvelle::testing
