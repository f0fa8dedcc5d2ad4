#include "startup/startup.h"

namespace {
using set_default_dll_directories = BOOL(WINAPI*)(DWORD flags);
} // namespace

void restrict_library_search()
{
    // Looked up, not imported: Windows 95, NT 4 and Windows before 8 without
    // its update lack the call, and the program must still start there, with
    // the search as it always was.
    FARPROC proc = GetProcAddress(GetModuleHandleA("KERNEL32"), "SetDefaultDllDirectories");
    if (proc)
        reinterpret_cast<set_default_dll_directories>(reinterpret_cast<void*>(proc))(
            LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}
