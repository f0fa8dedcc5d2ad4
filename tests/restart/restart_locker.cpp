// Holds a file open without sharing, as another program that adds its own
// line to the restart file does: for HELD ms, then lets go for FREE ms, and
// again, until the event STOP is set; with FREE 0 it holds the file once. It
// sets the event READY once it holds the file for the first time. With "-"
// for both events it holds the file once for HELD ms (a caller that cannot
// make events).
// Usage: restart_locker FILE HELD FREE READY STOP
#include <stdlib.h>

#include <string.h>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    DWORD held = strtoul(argv[2], nullptr, 10), free = strtoul(argv[3], nullptr, 10);
    bool unsignalled = !strcmp(argv[4], "-") && !strcmp(argv[5], "-");
    HANDLE ready = unsignalled ? CreateEventA(nullptr, TRUE, FALSE, nullptr)
                               : OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4]);
    HANDLE stop = unsignalled ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : OpenEventA(SYNCHRONIZE, FALSE, argv[5]);
    if (unsignalled)
        free = 0;
    if (!ready || !stop)
        return 2;
    for (;;) {
        HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            SetEvent(ready);
            WaitForSingleObject(stop, held);
            CloseHandle(file);
            if (!free)
                return 0;
        }
        if (WaitForSingleObject(stop, free ? free : 1) == WAIT_OBJECT_0)
            return 0;
    }
}
