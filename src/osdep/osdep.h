// What the program knows of how Windows writes paths: '/' and '\' both
// separate, a colon ends a drive name, and the separator it inserts is '\'.
#pragma once

#include <stddef.h>

// A folder or file path: at most 259 characters and the NUL.
constexpr int path_size = 260;
using path_buffer = char[path_size];

template <class T, size_t N>
constexpr size_t count_of(T (&)[N])
{
    return N;
}

int is_path_separator(char c);

// Appends name to dest, with one separator between them where one is needed.
// Returns 0, or -1 when the joined path would not fit; dest is then unchanged,
// since a cut path names another file.
int path_join(path_buffer& dest, const char* name);

// 1 for a full path: a drive letter, a colon and a separator, or two
// separators at the start (a network path). Anything else the shell and the
// restart scheduling would take inside the current folder or drive.
int is_full_path(const char* path);
