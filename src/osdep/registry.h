// Reading the registry's texts and walking a key, the same way everywhere.
#pragma once

#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/osdep.h"

// Ends the data of size bytes as a text. Returns 0, or -1 with the buffer
// emptied for data that fills the whole buffer without a NUL: there is no
// room left to add it.
inline int end_text(path_buffer& text, DWORD size)
{
    if (size == sizeof text) {
        if (text[size - 1] != '\0') {
            text[0] = '\0';
            return -1;
        }
    } else {
        text[size] = '\0';
    }
    return 0;
}

// Reads the value name of key through the A call into text, ended as a text
// whatever its registry type, which goes to type. Returns 0; the registry's
// error (ERROR_FILE_NOT_FOUND for a value that is not there); or -1 for data
// that fills the buffer without its end. On a failure the buffer is emptied:
// the registry leaves it undefined for data that did not fit.
inline long query_ansi_text(HKEY key, const char* name, path_buffer& text, DWORD& type)
{
    DWORD size = sizeof text;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    if (status != ERROR_SUCCESS) {
        text[0] = '\0';
        return status;
    }
    return end_text(text, size);
}

enum class key_part { values, subkeys };

// Calls visit with the name of each value of key, or of each subkey. A name
// too long for a path (ERROR_MORE_DATA) names no folder and is passed over:
// the walk goes on to the names after it, and ends at the first other
// failure.
template <class Visit>
void for_each_name(HKEY key, key_part part, Visit visit)
{
    for (DWORD i = 0;; ++i) {
        char name[path_size];
        DWORD size = sizeof name;
        LONG status = part == key_part::values
                          ? RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr)
                          : RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return;
        visit(name);
    }
}

// RegQueryValueExW, looked up: Win32s lacks it, and Windows 95 has it only
// to answer ERROR_CALL_NOT_IMPLEMENTED. NT keeps the registry's texts in
// UTF-16, which the A call would hand out by best fit.
using query_wide_function = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
inline query_wide_function find_query_wide()
{
    return find_dll_call<query_wide_function>("ADVAPI32", "RegQueryValueExW");
}
