// The main of the GoogleTest programs: GoogleTest's own, with GoogleTest's
// thread for the main thread running before the first test
// (googletest_thread.h).
#include <gtest/gtest.h>

#include "support/googletest_thread.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!start_googletest_thread())
        return 1;
    return RUN_ALL_TESTS();
}
