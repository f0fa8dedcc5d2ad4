// The registry's two roads for the install record. Windows NT has
// RegQueryValueExW; Windows 95's advapi32 has it only as a stub that answers
// ERROR_CALL_NOT_IMPLEMENTED, and there the A call is the road. Wine has the
// real call whatever version it plays, so a test takes the Windows 95 road by
// handing out such a stub through this program's import of GetProcAddress,
// and counts the calls that the NT road makes.
#pragma once

#include <string.h>

#include <windows.h>

#include "support/import_patch.h"

inline bool ansi_registry;  // true: RegQueryValueExW answers as on Windows 95
inline int wide_queries;    // calls of the real RegQueryValueExW handed out
inline int refused_queries; // calls of the Windows 95 stub

inline decltype(&GetProcAddress) real_get_proc_address;
inline LSTATUS(WINAPI* real_query_wide)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);

inline LSTATUS WINAPI windows_95_query_wide(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD)
{
    ++refused_queries;
    return ERROR_CALL_NOT_IMPLEMENTED;
}

inline LSTATUS WINAPI counted_query_wide(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                         LPDWORD size)
{
    ++wide_queries;
    return real_query_wide(key, name, reserved, type, data, size);
}

inline FARPROC WINAPI road_get_proc_address(HMODULE module, LPCSTR name)
{
    FARPROC found = real_get_proc_address(module, name);
    if (!found || HIWORD(reinterpret_cast<ULONG_PTR>(name)) == 0 || strcmp(name, "RegQueryValueExW") != 0)
        return found;
    real_query_wide = reinterpret_cast<decltype(real_query_wide)>(reinterpret_cast<void*>(found));
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(ansi_registry ? &windows_95_query_wide
                                                                            : &counted_query_wide));
}

// Once per program; false when the program has no such import.
inline bool patch_registry_road()
{
    static bool patched = patch_import("kernel32.dll", "GetProcAddress", &road_get_proc_address,
                                       real_get_proc_address);
    return patched;
}
