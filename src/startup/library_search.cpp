#include "startup/startup.h"

#include "osdep/dll_call.h"

namespace {
using set_default_dll_directories = BOOL(WINAPI*)(DWORD flags);
} // namespace

void restrict_library_search()
{
    // Windows 95, NT 4 and Windows before 8 without its update lack the
    // call; there the search stays as it always was.
    auto restrict_search = find_dll_call<set_default_dll_directories>(kernel32_dll, "SetDefaultDllDirectories");
    if (restrict_search)
        restrict_search(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}
