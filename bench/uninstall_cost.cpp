// The whole uninstall of the product that the record names, timed inside
// the process: the program's own run_uninstall, its texts read from
// qvdriv.exe beside this program, its boxes answered Yes and OK as soon as
// they show. Prints "uninstall MS". Built against this checkout and against
// an earlier commit's sources alike: it uses nothing but run_uninstall and
// the instance handle.
#include <stdio.h>
#include <windows.h>

#include "messages/messages.h"
#include "timing.h"
#include "uninstall/uninstall.h"

namespace {

HHOOK hook;

// Each box of this thread is answered the moment it is shown.
LRESULT CALLBACK answer_boxes(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HCBT_ACTIVATE) {
        auto window = reinterpret_cast<HWND>(wparam);
        char name[16];
        if (GetClassNameA(window, name, sizeof name) && lstrcmpA(name, "#32770") == 0)
            PostMessageA(window, WM_COMMAND, IDYES, 0);
    }
    return CallNextHookEx(hook, code, wparam, lparam);
}

} // namespace

extern "C" void entry()
{
    instance_handle = LoadLibraryExA("qvdriv.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    hook = SetWindowsHookExA(WH_CBT, answer_boxes, nullptr, GetCurrentThreadId());
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    run_uninstall();
    printf("uninstall %.1f\n", milliseconds_since(start));
    ExitProcess(0);
}
