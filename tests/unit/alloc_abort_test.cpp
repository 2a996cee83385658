#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <new>
#include <string>

namespace {

// An allocation that no system grants, taken through a volatile size so the compiler cannot drop it.
volatile std::size_t huge = std::size_t{1} << 60;

// What the process writes when `huge` is refused. The address sanitizer's allocator, which stands in for
// the system's, announces the refusal on a line of its own first.
const std::string kRefusal =
#ifdef __SANITIZE_ADDRESS__
    "^==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x1000000000000000 bytes\n"
#else
    "^"
#endif
    "memory allocation of 1152921504606846976 bytes failed\n$";

TEST(AllocationFailureDeathTest, WritesTheSizeAndAbortsWithoutUnwinding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          (void)::operator new(huge);
        } catch (...) {
          // Reaching here would mean the failure unwound.
          std::_Exit(3);
        }
      },
      testing::KilledBySignal(SIGABRT), kRefusal);
}

TEST(AllocationFailureDeathTest, ArrayAndAlignedFormsEndTheSameWay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT((void)::operator new[](huge), testing::KilledBySignal(SIGABRT), kRefusal);
  EXPECT_EXIT((void)::operator new(huge, std::align_val_t{64}), testing::KilledBySignal(SIGABRT), kRefusal);
}

TEST(AllocationFailure, NothrowFormsStillReturnNull) {
  EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
  EXPECT_EQ(::operator new(huge, std::align_val_t{64}, std::nothrow), nullptr);
}

TEST(AllocationFailure, ZeroBytesGiveAUsableBlock) {
  void* p = ::operator new(0);
  EXPECT_NE(p, nullptr);
  ::operator delete(p);
}

}  // namespace
