// Schedules each path of its command line for deletion at restart, as the
// program does, and tells what happened. Run under a name of its own for each
// Windows version that Wine is told to show it (AppDefaults), since Wine reads
// that setting when the process starts.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <windows.h>

#include "uninstall/restart.h"

namespace {

// Counts the program's calls of GetVersion: the program's code reaches it
// through the import below, which the linker takes from here instead of
// from kernel32's import library. The answer is Wine's own.
int get_version_calls;

DWORD WINAPI counted_get_version()
{
    ++get_version_calls;
    auto real = reinterpret_cast<DWORD(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetVersion")));
    return real();
}

} // namespace

extern "C" DWORD(WINAPI* get_version_import)() __asm__("__imp__GetVersion@0");
DWORD(WINAPI* get_version_import)() = counted_get_version;

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    printf("calls before %d\n", get_version_calls);
    for (int i = 1; i < argc; ++i)
        printf("scheduled %d\n", delete_at_restart(argv[i]));
    // Asked again, it answers from what it kept.
    int answer = is_windows_nt();
    if (is_windows_nt() != answer)
        answer = -1;
    printf("nt %d\ncalls %d\n", answer, get_version_calls);
    return 0;
}
