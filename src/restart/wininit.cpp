// Windows 95's road: the lines of WININIT.INI, read and written whole.
#include <string.h>
#include <windows.h>

#include "osdep/guards.h"
#include "restart/restart_file.h"
#include "restart/roads.h"

namespace {

constexpr char restart_file_name[] = "\\WININIT.INI";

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

// The whole open restart file, read into memory with room for lines more
// lines after it; null for a file over the limit or one that cannot be read.
HLOCAL read_restart_file(HANDLE file, DWORD& size, int lines)
{
    DWORD high = 0;
    size = GetFileSize(file, &high);
    if (high || !restart_file_fits(size))
        return nullptr;
    local_guard memory(LocalAlloc(LMEM_FIXED, size + lines * restart_line_room));
    DWORD count;
    if (!memory || !ReadFile(file, memory.get(), size, &count, nullptr) || count != size)
        return nullptr;
    return memory.release();
}

// Writes the restart file of size bytes again with length bytes more at
// at, as text now holds it, and leaves every byte that the file held as it
// was. On a failure the file holds what it held before.
bool write_grown(HANDLE file, const char* text, size_t size, size_t at, size_t length)
{
    // Room for the lines first: the file grows by their length, in line
    // ends, before any byte it held changes. On a full disk that write fails
    // and the file is cut back to what it was; written in one go, the end of
    // the file would be lost and a part of a line would name another file.
    // A run that stops between the two writes leaves only blank lines more.
    char room[restart_line_room * restart_forecast_limit];
    memset(room, '\n', length);
    if (!write_at(file, size, room, length)) {
        cut_at(file, size);
        return false;
    }
    // Then what follows the new lines, moved down, and only that part of
    // the file is written again, over bytes that are the file's own by now.
    size_t moved = size - at;
    if (write_at(file, at, text + at, moved + length))
        return true;
    // The old bytes go back where they were, which takes no more room on
    // the disk than they had, and the file is cut back to its old size.
    if (moved)
        write_at(file, at, text + at + length, moved);
    cut_at(file, size);
    return false;
}

// Adds the lines of the count forms to the size bytes at text, one after the
// other, as one stretch of added bytes at at. False when a line cannot be
// added, or would not follow the one before it.
bool insert_lines(char* text, size_t size, const char* const* forms, int count, size_t& at, size_t& added)
{
    at = added = 0;
    for (int i = 0; i < count; ++i) {
        restart_line line;
        if (add_restart_line(text, size + added, forms[i], line) != 0 || (i > 0 && line.at != at + added))
            return false;
        if (i == 0)
            at = line.at;
        added += line.length;
    }
    return true;
}

// Adds the lines of the count forms to the open restart file in one edit:
// all of them or none. The whole file is read, however large its section:
// the profile calls would cut a section at their buffer's size and drop its
// lines without an equals sign.
bool write_entries(HANDLE file, const char* const* forms, int count)
{
    DWORD size;
    local_guard memory(read_restart_file(file, size, count));
    auto* text = static_cast<char*>(memory.get());
    size_t at, added;
    return memory && insert_lines(text, size, forms, count, at, added) && write_grown(file, text, size, at, added);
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
HANDLE open_restart_file(const char* file_name, bool& created, DWORD disposition = OPEN_ALWAYS)
{
    for (int tries = 1;; ++tries) {
        HANDLE file = CreateFileA(file_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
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

} // namespace

// Adds the lines for the forms to the restart file, created when missing.
// On any failure the file holds exactly what it held, or is gone again when
// this call made it.
int add_restart_entries(const char* file_name, const char* const* forms, int count)
{
    bool created = false;
    HANDLE opened = open_restart_file(file_name, created);
    if (opened == INVALID_HANDLE_VALUE)
        return -1;
    bool added;
    {
        file_guard file(opened);
        added = write_entries(opened, forms, count);
    }
    if (!added && created)
        DeleteFileA(file_name);
    return added ? 0 : -1;
}

// The restart file's name in the Windows folder. A failure leaves no
// folder, and a folder too long leaves no room for the file's name: either
// way the entry would go to the wrong file.
bool find_restart_file(path_buffer& file_name)
{
    UINT length = GetWindowsDirectoryA(file_name, sizeof file_name);
    if (length == 0 || length + sizeof restart_file_name > sizeof file_name)
        return false;
    memcpy(file_name + length, restart_file_name, sizeof restart_file_name);
    return true;
}

// The restart file takes the lines of the forms, as its one edit would add
// them: opened under the same wait, read whole, not in UTF-16 and not over
// the limit. A file that is not there yet is made by the edit. Nothing is
// written.
restart_outlook forecast_restart_file(const char* const* forms, int count)
{
    path_buffer file_name;
    if (!find_restart_file(file_name))
        return restart_outlook::refused;
    bool created;
    HANDLE opened = open_restart_file(file_name, created, OPEN_EXISTING);
    if (opened == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? restart_outlook::writable : refusal_of(error);
    }
    file_guard file(opened);
    DWORD size;
    local_guard memory(read_restart_file(opened, size, count));
    size_t at, added;
    if (!memory || !insert_lines(static_cast<char*>(memory.get()), size, forms, count, at, added))
        return restart_outlook::refused;
    return restart_outlook::writable;
}
