// What Windows 95 carries out of the restart file: it works through the file
// before its long names are loaded, so a line counts only when it names its
// file in 8.3 form. Wine carries out long names too, so the tests check it.
#pragma once

#include <string.h>

#include <string>

#include <windows.h>

// One part of a path: one to eight characters, then a dot and one to three
// more or nothing, none of them a blank, a control character or one that
// DOS keeps for itself.
inline bool is_dos_name(const std::string& part)
{
    size_t dot = part.find('.');
    std::string base = part.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : part.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 || (dot != std::string::npos && extension.empty()))
        return false;
    for (char c : base + extension)
        if (static_cast<unsigned char>(c) < 0x20 || strchr("\"*+,./:;<=>?[\\]| ", c))
            return false;
    return true;
}

// A drive letter, a colon, a backslash, and 8.3 names parted by single
// backslashes.
inline bool is_dos_path(const std::string& path)
{
    if (path.size() < 4 || !isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || path[2] != '\\')
        return false;
    for (size_t start = 3;;) {
        size_t end = path.find('\\', start);
        if (!is_dos_name(path.substr(start, end - start)))
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// A "NUL=" line that Windows 95 deletes the file of.
inline bool is_dos_line(const std::string& line)
{
    return line.compare(0, 4, "NUL=") == 0 && is_dos_path(line.substr(4));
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
