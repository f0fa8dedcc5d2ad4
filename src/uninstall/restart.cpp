#include "uninstall/restart.h"

#include <string.h>
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/drive.h"
#include "osdep/guards.h"
#include "osdep/item.h"
#include "osdep/osdep.h"
#include "osdep/short_path.h"
#include "uninstall/restart_file.h"

int windows_nt_tested;
int windows_nt_answer;
int windows_major_version;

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

// Adds the line for path to the open restart file, and leaves every byte
// that the file held as it was. The whole file is read, however large its
// section: the profile calls would cut a section at their buffer's size and
// drop its lines without an equals sign. On a failure the file holds what it
// held before.
bool write_entry(HANDLE file, const char* path)
{
    DWORD size;
    local_guard memory(read_restart_file(file, size, 1));
    if (!memory)
        return false;
    auto* text = static_cast<char*>(memory.get());
    restart_line line;
    if (add_restart_line(text, size, path, line) != 0)
        return false;

    // Room for the line first: the file grows by its length, in line ends,
    // before any byte it held changes. On a full disk that write fails and
    // the file is cut back to what it was; written in one go, the end of the
    // file would be lost and a part of the line would name another file. A
    // run that stops between the two writes leaves only blank lines more.
    char room[restart_line_room];
    memset(room, '\n', line.length);
    if (!write_at(file, size, room, line.length)) {
        cut_at(file, size);
        return false;
    }
    // Then what follows the new line, moved down, and only that part of the
    // file is written again, over bytes that are the file's own by now.
    size_t moved = size - line.at;
    if (write_at(file, line.at, text + line.at, moved + line.length))
        return true;
    // The old bytes go back where they were, which takes no more room on
    // the disk than they had, and the file is cut back to its old size.
    if (moved)
        write_at(file, line.at, text + line.at + line.length, moved);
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

// Adds the line for path to the restart file, created when missing. On any
// failure the file holds exactly what it held, or is gone again when this
// call made it.
int add_restart_entry(const char* file_name, const char* path)
{
    bool created = false;
    HANDLE opened = open_restart_file(file_name, created);
    if (opened == INVALID_HANDLE_VALUE)
        return -1;
    bool added;
    {
        file_guard file(opened);
        added = write_entry(opened, path);
    }
    if (!added && created)
        DeleteFileA(file_name);
    return added ? 0 : -1;
}

// QueryDosDeviceA: Win32s's kernel32 lacks it.
using dos_device_function = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
dll_call<dos_device_function> dos_device_call{"KERNEL32", "QueryDosDeviceA"};

// On Windows NT, whether the path's drive letter is one that Windows gives
// to a device (\Device\HarddiskVolume1), which exists when the pending list
// is worked through at boot. A letter substituted for a folder (its answer
// is \??\C:\Folder), or one that the call does not know, is made in the
// user's session, after the restart's deletions or never.
bool letter_names_a_device(const char* path)
{
    auto dos_device = dos_device_call.get();
    char letter[] = {path[0], ':', '\0'};
    // A device's name fits; an answer too long for the buffer fails.
    char target[path_size];
    constexpr char device_prefix[] = "\\Device\\";
    return dos_device && dos_device(letter, target, sizeof target) &&
           _strnicmp(target, device_prefix, sizeof device_prefix - 1) == 0;
}

// Only a file that is there, where the restart can reach it, is scheduled,
// looked at just before: Windows takes a path that names nothing, or a
// folder, and deletes nothing at the restart, and the user would be told
// that it will.
bool is_file_restart_reaches(const char* path)
{
    return restart_can_reach(path) && is_file(path);
}

// Windows 95 works through the restart file before its long names are
// loaded, and passes over a line that holds one: the line takes the path's
// 8.3 form. A path with no 8.3 form (a missing file) cannot be scheduled.
// The 8.3 form keeps the writing of the path it is given, '/' and doubled
// separators included, which Windows 95 reads as no file: it is taken from
// the full form of the path, and a form that is still no 8.3 path is not
// written at all.
enum class form_found { found, no_file, none };

form_found find_restart_form(const char* path, path_buffer& form)
{
    path_buffer full;
    if (!find_full_form(path, full) || !is_file_restart_reaches(full))
        return form_found::no_file;
    return find_short_form(full, form) && is_dos_path(form) ? form_found::found : form_found::none;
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

int schedule_in_restart_file(const char* path)
{
    path_buffer form, file_name;
    if (find_restart_form(path, form) != form_found::found || !find_restart_file(file_name))
        return -1;
    return add_restart_entry(file_name, form);
}

restart_outlook refusal_of(DWORD error)
{
    return error == ERROR_ACCESS_DENIED ? restart_outlook::denied : restart_outlook::refused;
}

// The restart file takes a line for each of the forms, as its edit would
// add them one after the other: opened under the same wait, read whole,
// not in UTF-16 and not over the limit. A file that is not there yet is
// made by the first line. Nothing is written.
restart_outlook forecast_restart_file(const path_buffer* forms, int count)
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
    if (!memory)
        return restart_outlook::refused;
    size_t length = size;
    restart_line line;
    for (int i = 0; i < count; ++i) {
        if (add_restart_line(static_cast<char*>(memory.get()), length, forms[i], line) != 0)
            return restart_outlook::refused;
        length += line.length;
    }
    return restart_outlook::writable;
}

constexpr char session_manager_key[] = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr char pending_value[] = "PendingFileRenameOperations";

// Windows NT writes the pending list into the machine's Session Manager
// key, which only administrators may write (elevated, from Vista on), and
// adds to a list of names only.
restart_outlook forecast_pending_list()
{
    HKEY opened;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, session_manager_key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened);
    if (status != ERROR_SUCCESS)
        return refusal_of(static_cast<DWORD>(status));
    key_guard key(opened);
    DWORD type;
    status = RegQueryValueExA(opened, pending_value, nullptr, &type, nullptr, nullptr);
    if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && type == REG_MULTI_SZ))
        return restart_outlook::writable;
    return restart_outlook::refused;
}

} // namespace

int is_windows_nt()
{
    if (windows_nt_tested)
        return windows_nt_answer;
    // The highest bit is set on Windows 95 and on Win32s alike.
    DWORD version = GetVersion();
    windows_nt_answer = (version & 0x80000000u) == 0;
    windows_major_version = LOBYTE(version);
    windows_nt_tested = 1;
    return windows_nt_answer;
}

int restart_can_reach(const char* path)
{
    // Windows carries out what is scheduled before its network is up, NT and
    // Windows 95 alike; a CD cannot be written, and a removable disk may be
    // gone by then.
    if (!is_on_fixed_drive(path))
        return 0;
    return !is_windows_nt() || letter_names_a_device(path);
}

int delete_at_restart(const char* path)
{
    if (!path_fits(path))
        return -1;
    if (!is_windows_nt())
        return schedule_in_restart_file(path);
    if (!is_file_restart_reaches(path))
        return -1;
    return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 0 : -1;
}

restart_outlook forecast_restart(const char* const* paths, int count)
{
    for (int i = 0; i < count; ++i)
        if (!path_fits(paths[i]))
            return restart_outlook::refused;
    if (is_windows_nt())
        return forecast_pending_list();
    // Only the files that are there: what is missing is not scheduled, and
    // not promised.
    path_buffer forms[restart_forecast_limit];
    int found = 0;
    for (int i = 0; i < count && found < restart_forecast_limit; ++i) {
        form_found form = find_restart_form(paths[i], forms[found]);
        if (form == form_found::none)
            return restart_outlook::refused;
        found += form == form_found::found;
    }
    return forecast_restart_file(forms, found);
}
