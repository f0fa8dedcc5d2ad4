// The whole uninstall of the product that the record names, timed inside
// the process: the program's own run_uninstall, its texts read from
// qvdriv.exe beside this program, its boxes answered Yes and OK as soon as
// they show. Prints "uninstall MS", and the part of it from the end of the
// confirmation (its window destroyed) to the closing message's showing,
// where the uninstall does its work: "uninstall MS work MS". Built against this checkout and against
// an earlier commit's sources alike: it uses nothing but run_uninstall and
// the instance handle.
#include <stdio.h>
#include <windows.h>

#include "messages/messages.h"
#include "timing.h"
#include "uninstall/uninstall.h"

namespace {

HHOOK hook;
// When the confirmation's window went, and when the closing message showed.
LARGE_INTEGER confirmed, closing;
int boxes_shown;

bool is_box(HWND window)
{
    char name[16];
    return GetClassNameA(window, name, sizeof name) && lstrcmpA(name, "#32770") == 0;
}

// Each box of this thread is answered the moment it is shown.
LRESULT CALLBACK answer_boxes(int code, WPARAM wparam, LPARAM lparam)
{
    auto window = reinterpret_cast<HWND>(wparam);
    if (code == HCBT_ACTIVATE && is_box(window)) {
        if (++boxes_shown == 2)
            QueryPerformanceCounter(&closing);
        PostMessageA(window, WM_COMMAND, IDYES, 0);
    } else if (code == HCBT_DESTROYWND && boxes_shown == 1 && is_box(window)) {
        QueryPerformanceCounter(&confirmed);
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
    double whole = milliseconds_since(start);
    double work = boxes_shown == 2 ? milliseconds_since(confirmed) - milliseconds_since(closing) : 0;
    printf("uninstall %.1f work %.1f\n", whole, work);
    ExitProcess(0);
}
