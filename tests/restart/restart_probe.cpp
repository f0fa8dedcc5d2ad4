// Schedules each path of its command line for deletion at restart, as the
// program does, and tells what happened. Run under a name of its own for each
// Windows version that Wine is told to show it (AppDefaults), since Wine reads
// that setting when the process starts.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <windows.h>

#include "support/import_patch.h"
#include "osdep/windows_version.h"
#include "restart/restart.h"

namespace {

// Counts the program's calls of GetVersion, through this program's import
// entry for it; the answer is Wine's own.
int get_version_calls;
decltype(&GetVersion) real_get_version;

DWORD WINAPI counted_get_version()
{
    ++get_version_calls;
    return real_get_version();
}

} // namespace

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (!patch_import("kernel32.dll", "GetVersion", &counted_get_version, real_get_version)) {
        printf("no import entry for GetVersion\n");
        return 1;
    }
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
