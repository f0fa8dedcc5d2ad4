// What Windows says of one path: its full form, and whether a folder or a
// file is there.
#pragma once

#include <windows.h>

#include "osdep/guards.h"
#include "osdep/osdep.h"

// The path as Windows takes it (GetFullPathNameA): a relative path put in
// the current folder or drive, "." and ".." parts worked out. False when
// the call fails or its answer would not fit.
inline bool find_full_form(const char* path, path_buffer& full)
{
    return answer_fits(GetFullPathNameA(path, sizeof full, full, nullptr));
}

// 1 when a folder is at path.
inline int is_folder(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// 1 when a file, not a folder, is at path.
inline int is_file(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Calls found(path, data) for each item that the search pattern at pattern
// matches in its folder, the dot entries left out: path is the folder's part
// of pattern joined with the item's name, or null where that would not fit.
// Stops where found answers false, and then answers false itself.
template <class Found>
bool for_each_match(const char* pattern, Found found)
{
    WIN32_FIND_DATAA data;
    search_guard search(opened_or_null(FindFirstFileA(pattern, &data)));
    if (!search)
        return true;
    do {
        if (is_dot_entry(data.cFileName))
            continue;
        path_buffer path;
        lstrcpyA(path, pattern);
        path[path_last_separator(path) - path] = '\0';
        if (!found(path_join(path, data.cFileName) == 0 ? path : nullptr, data))
            return false;
    } while (FindNextFileA(search.get(), &data));
    return true;
}
