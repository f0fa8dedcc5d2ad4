#include "uninstall/restart.h"

#include <string.h>
#include <windows.h>

#include "osdep/guards.h"
#include "osdep/kernel_call.h"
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

// What the profile reader takes for blanks, which it trims from each line
// and from a section's name; Ctrl-Z was the end of a file in DOS.
bool is_blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a';
}

bool is_line_end(char c)
{
    return c == '\r' || c == '\n';
}

// Length of the line at text, its line end included: a line ends at a
// carriage return, a line feed or the two together, as the reader has it.
size_t line_length(const char* text, size_t rest)
{
    size_t length = 0;
    while (length < rest && !is_line_end(text[length]))
        ++length;
    if (length < rest && text[length++] == '\r' && length < rest && text[length] == '\n')
        ++length;
    return length;
}

enum class line_kind { blank, rename_header, other_header, other };

// A header names the section between its '[' and the last ']' of the line,
// without the blanks around the name; a '[' with no ']' after it makes an
// ordinary line.
line_kind kind_of(const char* line, size_t length)
{
    while (length && is_blank(line[length - 1]))
        --length;
    size_t first = 0;
    while (first < length && is_blank(line[first]))
        ++first;
    if (first == length)
        return line_kind::blank;
    if (line[first] != '[')
        return line_kind::other;
    size_t close = length - 1;
    while (close > first && line[close] != ']')
        --close;
    if (close == first)
        return line_kind::other;
    size_t name = first + 1;
    while (name < close && is_blank(line[name]))
        ++name;
    while (close > name && is_blank(line[close - 1]))
        --close;
    constexpr size_t name_length = sizeof section_name - 1;
    return close - name == name_length && !_strnicmp(line + name, section_name, name_length)
               ? line_kind::rename_header
               : line_kind::other_header;
}

struct entry_place {
    size_t at;    // where the new line goes
    bool section; // whether the file already has the section
};

// The new line goes after the last line of the first [Rename] section that is
// not blank, as Windows reads the first such section only; without the
// section it goes with a new header at the end of the file. The reading
// starts after a UTF-8 byte-order mark, which the reader skips.
entry_place place_entry(const char* text, size_t size, size_t start)
{
    entry_place place{size, false};
    bool inside = false;
    for (size_t length; start < size; start += length) {
        length = line_length(text + start, size - start);
        line_kind kind = kind_of(text + start, length);
        if (kind == line_kind::blank)
            continue;
        if (inside && kind != line_kind::other)
            break;
        if (kind == line_kind::rename_header)
            inside = place.section = true;
        if (inside)
            place.at = start + length;
    }
    return place;
}

bool starts_with(const char* text, size_t size, const char* mark, size_t mark_size)
{
    return size >= mark_size && !memcmp(text, mark, mark_size);
}

bool write_at(HANDLE file, size_t offset, const char* bytes, size_t count)
{
    DWORD written;
    return SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) !=
               INVALID_SET_FILE_POINTER &&
           WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) &&
           written == count;
}

void cut_at(HANDLE file, size_t size)
{
    SetFilePointer(file, static_cast<LONG>(size), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
}

// Adds the line for path to the open restart file, and leaves every byte
// that the file held as it was. The whole file is read, however large its
// section: the profile calls would cut a section at their buffer's size and
// drop its lines without an equals sign. On a failure the file holds what it
// held before.
bool write_entry(HANDLE file, const char* path, size_t path_length)
{
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if (high || size > restart_file_limit)
        return false;
    local_guard memory(LocalAlloc(LMEM_FIXED, size + entry_size));
    if (!memory)
        return false;
    auto* text = static_cast<char*>(memory.get());
    DWORD count;
    if (!ReadFile(file, text, size, &count, nullptr) || count != size)
        return false;

    // A file in UTF-16 is read as such: ANSI bytes added to it would be
    // no line of it.
    if (starts_with(text, size, "\xff\xfe", 2) || starts_with(text, size, "\xfe\xff", 2))
        return false;
    size_t first = starts_with(text, size, "\xef\xbb\xbf", 3) ? 3 : 0;
    entry_place place = place_entry(text, size, first);
    char entry[entry_size];
    size_t length = 0;
    auto add = [&](const char* part, size_t part_length) {
        memcpy(entry + length, part, part_length);
        length += part_length;
    };
    if (place.at > first && !is_line_end(text[place.at - 1]))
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
    if (!write_at(file, size, text + size, length)) {
        cut_at(file, size);
        return false;
    }
    // Then what follows the new line moves down, and only that part of the
    // file is written again, over bytes that are the file's own by now.
    memmove(text + place.at + length, text + place.at, size - place.at);
    memcpy(text + place.at, entry, length);
    if (write_at(file, place.at, text + place.at, size - place.at + length))
        return true;
    // The old bytes go back where they were, which takes no more room on
    // the disk than they had, and the file is cut back to its old size.
    if (size > place.at)
        write_at(file, place.at, text + place.at + length, size - place.at);
    cut_at(file, size);
    return false;
}

// Another program that adds its own line (a setup, say) holds the file for
// one read and one write, a few milliseconds; we wait for it up to about two
// seconds, in steps of 50 ms. That outlasts such a hold many times over, and
// a program that keeps the file longer is not about to let go, while the
// user waits with no box on the screen.
constexpr int open_tries = 40;
constexpr DWORD open_pause = 50;

// No sharing, so that no one else writes the file between our read and our
// write. created tells whether the file is new, so that a failure can take
// it away again.
HANDLE open_restart_file(const char* file_name, bool& created)
{
    for (int tries = 1;; ++tries) {
        HANDLE file = CreateFileA(file_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) {
            // An empty file only: a file with bytes in it is never taken
            // away, whatever the error code says.
            created = error != ERROR_ALREADY_EXISTS && GetFileSize(file, nullptr) == 0;
            return file;
        }
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) || tries == open_tries)
            return INVALID_HANDLE_VALUE;
        Sleep(open_pause);
    }
}

// Adds the line for path to the restart file, created when missing. On any
// failure the file holds exactly what it held, or is gone again when this
// call made it.
int add_restart_entry(const char* file_name, const char* path, size_t path_length)
{
    bool created = false;
    HANDLE opened = open_restart_file(file_name, created);
    if (opened == INVALID_HANDLE_VALUE)
        return -1;
    bool added;
    {
        file_guard file(opened);
        added = write_entry(opened, path, path_length);
    }
    if (!added && created)
        DeleteFileA(file_name);
    return added ? 0 : -1;
}

using short_path_function = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);

// Windows 95 works through the restart file before its long names are
// loaded, and passes over a line that holds one: the line takes the path's
// 8.3 form. Win32s lacks the call, as its file system knows only 8.3 names,
// and there the path goes as it is. A path with no 8.3 form (a missing file)
// cannot be scheduled.
bool find_short_form(const char* path, path_buffer& form)
{
    auto short_path = find_kernel_call<short_path_function>("GetShortPathNameA");
    if (!short_path) {
        lstrcpyA(form, path);
        return true;
    }
    DWORD length = short_path(path, form, sizeof form);
    return length > 0 && length < sizeof form;
}

int schedule_in_restart_file(const char* path)
{
    path_buffer form;
    if (strlen(path) >= path_size || !find_short_form(path, form))
        return -1;
    path_buffer file_name;
    UINT length = GetWindowsDirectoryA(file_name, sizeof file_name);
    // A failure leaves no folder, and a folder too long leaves no room for
    // the file's name: either way the entry would go to the wrong file.
    if (length == 0 || length + sizeof restart_file_name > sizeof file_name)
        return -1;
    memcpy(file_name + length, restart_file_name, sizeof restart_file_name);
    return add_restart_entry(file_name, form, strlen(form));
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
