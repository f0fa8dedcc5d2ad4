#include "support/googletest_thread.h"

#include <stdio.h>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Set by every thread that starts: GoogleTest's is the only one to start
// while the main thread waits for it. Never closed, so that no later start
// sets another object that took over its handle.
HANDLE thread_started = CreateEventA(nullptr, TRUE, FALSE, nullptr);

void NTAPI on_thread(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH)
        SetEvent(thread_started);
}

} // namespace

// Windows calls the program's TLS callbacks in each new thread once its
// start is done, before the thread's own code.
extern "C" {
__attribute__((section(".CRT$XLF"), used)) PIMAGE_TLS_CALLBACK googletest_thread_callback = on_thread;
}

bool start_googletest_thread()
{
    ResetEvent(thread_started);
    {
        SCOPED_TRACE("the main thread's first record");
    }
    if (WaitForSingleObject(thread_started, 60000) == WAIT_OBJECT_0)
        return true;
    fprintf(stderr, "GoogleTest's thread did not start\n");
    return false;
}
