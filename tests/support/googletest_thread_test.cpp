// The test programs' main has GoogleTest's thread for the main thread
// running before the first test, so that a test's own record starts no
// thread that could still be starting when its process ends
// (support/googletest_thread.h).
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

namespace {

int threads_of_this_process()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL found = Thread32First(snapshot, &thread); found; found = Thread32Next(snapshot, &thread))
        count += thread.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

TEST(googletest_thread, runs_before_the_first_test)
{
    int before = threads_of_this_process();
    EXPECT_GE(before, 2) << "only the main thread";
    {
        SCOPED_TRACE("a record of the test's own");
    }
    EXPECT_EQ(threads_of_this_process(), before);
}

} // namespace
