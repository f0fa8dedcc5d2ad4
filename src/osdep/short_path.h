// The 8.3 form of a path, where Windows has the call for it.
#pragma once

#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/osdep.h"

using short_path_function = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
inline dll_call<short_path_function> short_path_call{kernel32_dll, "GetShortPathNameA"};

// Puts the 8.3 form of the existing path into form. Win32s lacks the call,
// as its file system knows only 8.3 names: there the path is its own 8.3
// form. Returns false for a path that has none (it names nothing) or whose
// form would not fit.
inline bool find_short_form(const char* path, path_buffer& form)
{
    auto short_path = short_path_call.get();
    if (!short_path) {
        if (!path_fits(path))
            return false;
        lstrcpyA(form, path);
        return true;
    }
    return answer_fits(short_path(path, form, sizeof form));
}
