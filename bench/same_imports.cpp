// A do-nothing program that imports from the same DLLs as qvdriv.exe, so the
// table can tell Wine's loading of those DLLs from what qvdriv.exe itself does.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

extern "C" void entry()
{
    static const char* volatile text = "";
    volatile int never = 0;
    if (never) {
        MessageBoxA(nullptr, nullptr, nullptr, 0);
        RegCloseKey(nullptr);
        SHFileOperationA(nullptr);
        ExitProcess(strlen(text));
    }
    ExitProcess(0);
}
