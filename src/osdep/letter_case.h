// Letters compared without their case. The ANSI code page's own rule
// (CharUpperBuffA), the one way the program folds a text; Unicode names of
// the file system and the registry are compared as Windows' own names are
// written there, in ASCII letters without their case.
#pragma once

#include <string.h>

#include <windows.h>

#include "osdep/osdep.h"

// The text in upper case, in place.
inline void to_upper_case(char* text)
{
    CharUpperBuffA(text, lstrlenA(text));
}

// 1 when text begins with start, letters of either case alike. Both fit a
// path.
inline int begins_with_letters(const char* text, const char* start)
{
    path_buffer a, b;
    size_t length = strlen(start);
    if (strlen(text) < length || length >= sizeof a)
        return 0;
    memcpy(a, text, length);
    a[length] = '\0';
    lstrcpyA(b, start);
    to_upper_case(a);
    to_upper_case(b);
    return strcmp(a, b) == 0;
}

// 1 when a and b are the same text, letters of either case alike.
inline int same_letters(const char* a, const char* b)
{
    return strlen(a) == strlen(b) && begins_with_letters(a, b);
}

inline wchar_t ascii_upper(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// The length of start when text begins with it, ASCII letters of either
// case alike; else -1.
inline int wide_begins_with(const wchar_t* text, const wchar_t* start)
{
    int length = 0;
    for (; start[length]; ++length)
        if (ascii_upper(text[length]) != ascii_upper(start[length]))
            return -1;
    return length;
}

// 1 when a and b are the same name, ASCII letters of either case alike.
inline int same_wide_name(const wchar_t* a, const wchar_t* b)
{
    int length = wide_begins_with(a, b);
    return length >= 0 && a[length] == L'\0';
}
