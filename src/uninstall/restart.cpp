#include "uninstall/restart.h"

#include <string.h>
#include <windows.h>

#include "osdep/guards.h"
#include "osdep/osdep.h"

int windows_nt_tested;
int windows_nt_answer;

namespace {

// Only ever made from a handle that CreateFileA gave: its failure value is
// INVALID_HANDLE_VALUE, not null.
using file_guard = handle_guard<HANDLE, CloseHandle>;

constexpr char restart_file_name[] = "\\WININIT.INI";
constexpr char section_header[] = "[Rename]\r\n";
constexpr char section_name[] = "Rename";
constexpr char line_key[] = "NUL=";
constexpr char line_end[] = "\r\n";

// The whole file is held in memory; a restart file is a few lines, so one
// this large is left alone rather than rewritten.
constexpr DWORD restart_file_limit = 16 * 1024 * 1024;

// Room for a line end that the file lacked, the header, the key, a path of
// at most 259 characters and the line end.
constexpr size_t entry_size = 2 + sizeof section_header + sizeof line_key + path_size + 2;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Length of the line at text, its line end included.
size_t line_length(const char* text, size_t rest)
{
    auto* end = static_cast<const char*>(memchr(text, '\n', rest));
    return end ? end - text + 1 : rest;
}

bool names_section(const char* text, size_t length)
{
    constexpr size_t name_length = sizeof section_name - 1;
    return length > name_length && !_strnicmp(text, section_name, name_length) &&
           text[name_length] == ']';
}

struct entry_place {
    size_t at;    // where the new line goes
    bool section; // whether the file already has the section
};

// The new line goes after the last line of the first [Rename] section that is
// not blank, as Windows reads the first such section only; without the
// section it goes with a new header at the end of the file.
entry_place place_entry(const char* text, size_t size)
{
    entry_place place{size, false};
    bool inside = false;
    for (size_t start = 0, length; start < size; start += length) {
        const char* line = text + start;
        length = line_length(line, size - start);
        size_t first = 0;
        while (first < length && is_space(line[first]))
            ++first;
        if (first == length)
            continue;
        if (line[first] == '[') {
            if (inside)
                break;
            if (names_section(line + first + 1, length - first - 1)) {
                inside = place.section = true;
                place.at = start + length;
            }
        } else if (inside) {
            place.at = start + length;
        }
    }
    return place;
}

bool write_at(HANDLE file, size_t offset, const char* bytes, size_t count)
{
    DWORD written;
    return SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) !=
               INVALID_SET_FILE_POINTER &&
           WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) &&
           written == count;
}

// Adds the line for path to the restart file, created when missing, and
// leaves every byte that the file held as it was. The whole file is read,
// however large its section: the profile calls would cut a section at their
// buffer's size and drop its lines without an equals sign.
int add_restart_entry(const char* file_name, const char* path)
{
    size_t path_length = strlen(path);
    if (path_length >= path_size)
        return -1;

    // No sharing, so that no one else writes the file between our read and
    // our write.
    HANDLE opened = CreateFileA(file_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return -1;
    file_guard file(opened);

    DWORD high = 0;
    DWORD size = GetFileSize(opened, &high);
    if (high || size > restart_file_limit)
        return -1;
    local_guard memory(LocalAlloc(LMEM_FIXED, size + entry_size));
    if (!memory)
        return -1;
    auto* text = static_cast<char*>(memory.get());
    DWORD count;
    if (!ReadFile(opened, text, size, &count, nullptr) || count != size)
        return -1;

    entry_place place = place_entry(text, size);
    char entry[entry_size];
    size_t length = 0;
    auto add = [&](const char* part, size_t part_length) {
        memcpy(entry + length, part, part_length);
        length += part_length;
    };
    if (place.at > 0 && text[place.at - 1] != '\n')
        add(line_end, sizeof line_end - 1);
    if (!place.section)
        add(section_header, sizeof section_header - 1);
    add(line_key, sizeof line_key - 1);
    add(path, path_length);
    add(line_end, sizeof line_end - 1);

    // Room for the line first: the file grows by its length, in line ends,
    // before any byte it held changes. On a full disk that write fails and
    // the file is cut back to what it was; written in one go, the end of the
    // file would be lost and a part of the line would name another file. A
    // run that stops between the two writes leaves only blank lines more.
    memset(text + size, '\n', length);
    if (!write_at(opened, size, text + size, length)) {
        SetFilePointer(opened, static_cast<LONG>(size), nullptr, FILE_BEGIN);
        SetEndOfFile(opened);
        return -1;
    }
    // Then what follows the new line moves down, and only that part of the
    // file is written again, over bytes that are the file's own by now.
    memmove(text + place.at + length, text + place.at, size - place.at);
    memcpy(text + place.at, entry, length);
    return write_at(opened, place.at, text + place.at, size - place.at + length) ? 0 : -1;
}

int schedule_in_restart_file(const char* path)
{
    path_buffer file_name;
    UINT length = GetWindowsDirectoryA(file_name, sizeof file_name);
    // A failure leaves no folder, and a folder too long leaves no room for
    // the file's name: either way the entry would go to the wrong file.
    if (length == 0 || length + sizeof restart_file_name > sizeof file_name)
        return -1;
    memcpy(file_name + length, restart_file_name, sizeof restart_file_name);
    return add_restart_entry(file_name, path);
}

} // namespace

int is_windows_nt()
{
    if (windows_nt_tested)
        return windows_nt_answer;
    // The highest bit is set on Windows 95 and on Win32s alike.
    windows_nt_answer = (GetVersion() & 0x80000000u) == 0;
    windows_nt_tested = 1;
    return windows_nt_answer;
}

int delete_at_restart(const char* path)
{
    if (is_windows_nt())
        return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 0 : -1;
    return schedule_in_restart_file(path);
}
