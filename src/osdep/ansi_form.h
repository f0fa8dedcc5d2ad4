// A Unicode name's ANSI form, letter by letter exact, the one way the
// registry's texts and the walk's names are made ANSI.
#pragma once

#include <windows.h>

#include "osdep/osdep.h"

// Converts count letters into at most size bytes of text in the ANSI code
// page. A letter that does not come back from its ANSI form unchanged is
// written as inexact_letter, once for each byte of that form, so that the
// lengths stay those of Windows' own conversion, and no path holding it
// names a file: Windows would give a similar letter ("best fit": o for
// o-macron, '\' for a fullwidth backslash) or '?', naming another file.
// Returns the bytes written, or -1 when they would not fit.
inline int to_exact_ansi(const wchar_t* wide, int count, char* text, int size)
{
    int at = 0;
    for (int i = 0; i < count; ++i) {
        char form[4]; // the longest letter of a UTF-8 code page
        int length = WideCharToMultiByte(CP_ACP, 0, &wide[i], 1, form, sizeof form, nullptr, nullptr);
        wchar_t back;
        bool exact = length > 0 && MultiByteToWideChar(CP_ACP, 0, form, length, &back, 1) == 1 && back == wide[i];
        if (length <= 0)
            length = 1;
        if (at + length > size)
            return -1;
        for (int k = 0; k < length; ++k)
            text[at++] = exact ? form[k] : inexact_letter;
    }
    return at;
}
