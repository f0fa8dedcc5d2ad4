// Calls that older Windows lack (in kernel32, advapi32 or shell32): looked up
// at run time, not imported, so that the program still loads there.
#pragma once

#include <windows.h>

// The call named in the loaded DLL named, or null where that DLL does not
// have it.
template <class Function>
Function find_dll_call(const char* dll, const char* name)
{
    HMODULE module = GetModuleHandleA(dll);
    FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(proc));
}
