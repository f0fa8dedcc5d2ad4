// The program's start-up and dispatch as on a Windows that lacks
// SetDefaultDllDirectories: this program's import entry of GetProcAddress
// answers "no such export" for that one name. Prints what was asked for.
#include <stdio.h>
#include <string.h>

#include <windows.h>

#include "startup/startup.h"
#include "support/import_patch.h"

namespace {

decltype(&GetProcAddress) real_get_proc_address;
const char* asked = "not asked";

FARPROC WINAPI without_default_directories(HMODULE module, LPCSTR name)
{
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) && !strcmp(name, "SetDefaultDllDirectories")) {
        asked = module == GetModuleHandleA("kernel32.dll") ? "asked kernel32" : "asked elsewhere";
        return nullptr;
    }
    return real_get_proc_address(module, name);
}

} // namespace

int main()
{
    if (!patch_import("kernel32.dll", "GetProcAddress", &without_default_directories, real_get_proc_address)) {
        puts("no import entry of GetProcAddress");
        return 2;
    }
    int status = start_program();
    puts(asked);
    return status;
}
