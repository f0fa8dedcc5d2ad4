// What Windows says of one path: its full form, and whether a folder or a
// file is there.
#pragma once

#include <windows.h>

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
