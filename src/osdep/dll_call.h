// Calls that older Windows lack (in kernel32, advapi32 or shell32): looked up
// at run time, not imported, so that the program still loads there.
#pragma once

#include <windows.h>

// The DLL of most such calls, one text for every module that names it.
inline constexpr char kernel32_dll[] = "KERNEL32";

// The call named in the loaded DLL named, or null where that DLL does not
// have it. One look-up for every caller, not one inlined for each: for size.
[[gnu::noinline]] inline void* find_dll_proc(const char* dll, const char* name)
{
    HMODULE module = GetModuleHandleA(dll);
    FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<void*>(proc);
}

template <class Function>
Function find_dll_call(const char* dll, const char* name)
{
    return reinterpret_cast<Function>(find_dll_proc(dll, name));
}

// The run that the looked-up calls belong to: forget_dll_calls starts a new
// one (the uninstall's work, or a test's next row playing another Windows).
inline int dll_call_run = 1;
inline void forget_dll_calls()
{
    ++dll_call_run;
}

// One call looked up at most once per run, where it is first needed.
template <class Function>
struct dll_call {
    const char* dll;
    const char* name;
    Function function = nullptr;
    int run = 0;

    Function get()
    {
        if (run != dll_call_run) {
            function = find_dll_call<Function>(dll, name);
            run = dll_call_run;
        }
        return function;
    }
};
