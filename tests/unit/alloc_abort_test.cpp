#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <new>

namespace {

// An allocation that no system grants, taken through a volatile size so the compiler cannot drop it.
volatile std::size_t huge = std::size_t{1} << 60;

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
      testing::KilledBySignal(SIGABRT), "^memory allocation of 1152921504606846976 bytes failed\n$");
}

TEST(AllocationFailureDeathTest, ArrayAndAlignedFormsEndTheSameWay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT((void)::operator new[](huge), testing::KilledBySignal(SIGABRT),
              "^memory allocation of 1152921504606846976 bytes failed\n$");
  EXPECT_EXIT((void)::operator new(huge, std::align_val_t{64}), testing::KilledBySignal(SIGABRT),
              "^memory allocation of 1152921504606846976 bytes failed\n$");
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
