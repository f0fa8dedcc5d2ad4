// What Windows 95 carries out of the restart file: it works through the file
// before its long names are loaded, so a line counts only when it names its
// file in 8.3 form. Wine carries out long names too, so the tests check it,
// by the same 8.3 rule that the program keeps to (the end-to-end tests have
// a copy of their own).
#pragma once

#include <string.h>

#include <string>

#include <windows.h>

#include "restart/restart_file.h"

// A "NUL=" line that Windows 95 deletes the file of.
inline bool is_dos_line(const std::string& line)
{
    return line.compare(0, 4, "NUL=") == 0 && is_dos_path(line.c_str() + 4);
}

// The long path that a path names, as Windows finds it on the disk; empty
// when it names no file.
inline std::string long_form(const std::string& path)
{
    char found[MAX_PATH];
    DWORD length = GetLongPathNameA(path.c_str(), found, sizeof found);
    return length && length < sizeof found ? std::string(found, length) : std::string();
}

// Whether the line deletes the file at path on Windows 95.
inline bool deletes_on_windows_95(const std::string& line, const std::string& path)
{
    return is_dos_line(line) && lstrcmpiA(long_form(line.substr(4)).c_str(), path.c_str()) == 0;
}

// The 8.3 form of an existing file's path.
inline std::string short_form(const std::string& path)
{
    char found[MAX_PATH];
    DWORD length = GetShortPathNameA(path.c_str(), found, sizeof found);
    return length && length < sizeof found ? std::string(found, length) : std::string();
}
