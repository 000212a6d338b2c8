// The main of a suite that CTest runs as one test (one emulator serves
// every case). CTest would take a match of "[  SKIPPED ]" anywhere in the
// output for a skip, a failure beside it too: the status says instead, 77
// (SKIP_RETURN_CODE) only where something was skipped and nothing failed.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    if (failed != 0)
        return failed;
    return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
