// Calls of kernel32 that older Windows lack: looked up at run time, not
// imported, so that the program still loads there.
#pragma once

#include <windows.h>

// The call named, or null where this kernel32 does not have it.
template <class Function>
Function find_kernel_call(const char* name)
{
    HMODULE kernel = GetModuleHandleA("KERNEL32");
    FARPROC proc = kernel ? GetProcAddress(kernel, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(proc));
}
