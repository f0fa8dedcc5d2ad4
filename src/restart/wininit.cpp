// Windows 95's road: the lines of WININIT.INI, read whole and added at its
// end in an edit that a stop at any byte leaves as either file.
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

bool cut_at(HANDLE file, size_t size)
{
    return SetFilePointer(file, static_cast<LONG>(size), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           SetEndOfFile(file);
}

// The whole open restart file, read into memory; null for a file over the
// limit or one that cannot be read.
HLOCAL read_restart_file(HANDLE file, DWORD& size)
{
    DWORD high = 0;
    size = GetFileSize(file, &high);
    if (high || !restart_file_fits(size))
        return nullptr;
    local_guard memory(LocalAlloc(LMEM_FIXED, size ? size : 1));
    DWORD count;
    if (!memory || !ReadFile(file, memory.get(), size, &count, nullptr) || count != size)
        return nullptr;
    return memory.release();
}

// The file as it was before the added bytes, which go from at on: the text
// is cut there first, which the reader takes as before (only a Ctrl-Z and
// blanks followed), and then the tail of tail_length bytes is written
// again, every part of it blanks.
void cut_back(HANDLE file, size_t at, const char* tail, size_t tail_length)
{
    if (cut_at(file, at) && tail_length)
        write_at(file, at, tail, tail_length);
}

// Writes back what the first count commits of the edit changed, the last
// first, so that each step leaves a file that reads as the old one.
void undo_commits(HANDLE file, const restart_edit& edit, int count)
{
    while (count-- > 0)
        write_at(file, edit.commits[count].at, &edit.commits[count].old, 1);
}

// Carries the edit out on the open restart file of size bytes, whose text
// is in memory: the added bytes, each part where the last one ended, then
// the commits one byte at a time. Stopped at any byte, the file reads as
// the old one until the last commit is written, and as the new one after
// it. On a failure the file holds what it held before.
bool write_edit(HANDLE file, const char* text, size_t size, const restart_edit& edit)
{
    size_t offset = edit.at;
    bool added = for_each_added_part(edit, text, [&](const char* bytes, size_t length) {
        bool written = write_at(file, offset, bytes, length);
        offset += length;
        return written;
    });
    if (!added) {
        cut_back(file, edit.at, text + edit.at, size - edit.at);
        return false;
    }
    for (int i = 0; i < edit.commit_count; ++i) {
        if (!write_at(file, edit.commits[i].at, &edit.commits[i].byte, 1)) {
            undo_commits(file, edit, i);
            cut_back(file, edit.at, text + edit.at, size - edit.at);
            return false;
        }
    }
    return true;
}

// The edit of this run, which take_back_restart_entries undoes.
struct made_edit {
    bool made;
    bool created;   // whether the file was made by it
    size_t size;    // the file's size before it
    restart_edit edit;
} last_edit;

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
        DWORD size;
        local_guard memory(read_restart_file(opened, size));
        auto* text = static_cast<const char*>(memory.get());
        restart_edit& edit = last_edit.edit;
        added = memory && plan_restart_edit(text, size, forms, count, edit) == 0 && write_edit(opened, text, size, edit);
        last_edit.made = added;
        last_edit.created = created;
        last_edit.size = size;
    }
    if (!added && created)
        DeleteFileA(file_name);
    return added ? 0 : -1;
}

// Takes the last edit back, where the file still holds it as written: each
// commit undone, the last first, then the added bytes cut off, and the file
// taken away when the edit made it. False when there is none, or the file
// changed since.
bool take_back_restart_entries(const char* file_name)
{
    const restart_edit& edit = last_edit.edit;
    if (!last_edit.made)
        return false;
    last_edit.made = false;
    bool created;
    HANDLE opened = open_restart_file(file_name, created, OPEN_EXISTING);
    if (opened == INVALID_HANDLE_VALUE)
        return false;
    bool taken;
    {
        file_guard file(opened);
        DWORD size;
        local_guard memory(read_restart_file(opened, size));
        auto* text = static_cast<const char*>(memory.get());
        taken = memory && size == edit.new_size;
        for (int i = 0; taken && i < edit.commit_count; ++i)
            taken = text[edit.commits[i].at] == edit.commits[i].byte;
        if (taken) {
            undo_commits(opened, edit, edit.commit_count);
            cut_back(opened, edit.at, text + size - edit.tail_length, edit.tail_length);
        }
    }
    if (taken && last_edit.created && last_edit.size == 0)
        DeleteFileA(file_name);
    return taken;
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
    local_guard memory(read_restart_file(opened, size));
    restart_edit edit;
    if (!memory || plan_restart_edit(static_cast<const char*>(memory.get()), size, forms, count, edit) != 0)
        return restart_outlook::refused;
    return restart_outlook::writable;
}
