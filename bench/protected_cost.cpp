// What working out the protected folders costs, and checking paths against
// them, timed inside the process: started with "set" it works the set out
// once and prints how long that took, with "check" it then also checks 100
// paths (an install folder's files, each a fresh path) and prints that time
// too; with nothing it only starts and ends, like the program doing nothing.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "protection/protected_folders.h"
#include "timing.h"

extern "C" void entry()
{
    const char* line = GetCommandLineA();
    bool check = strstr(line, " check") != nullptr;
    if (check || strstr(line, " set")) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        work_out_protected_folders();
        printf("set %.2f\n", milliseconds_since(start));
    }
    if (check) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        char path[MAX_PATH];
        for (int i = 0; i < 100; ++i) {
            sprintf(path, "C:\\Program Files\\Tarnwick\\file%03d.txt", i);
            holds_protected_folder(path);
        }
        printf("check %.2f\n", milliseconds_since(start));
    }
    ExitProcess(0);
}
