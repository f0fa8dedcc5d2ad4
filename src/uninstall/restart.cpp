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
    const char* forms[] = {form};
    return add_restart_entries(file_name, forms, 1);
}

restart_outlook refusal_of(DWORD error)
{
    return error == ERROR_ACCESS_DENIED ? restart_outlook::denied : restart_outlook::refused;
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

// The pending list is read and written in Unicode: through the A calls the
// entries of other programs with letters outside the code page would come
// back with similar letters, naming other files.
using query_wide_function = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using set_wide_function = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
using delete_wide_function = LONG(WINAPI*)(HKEY, LPCWSTR);
dll_call<query_wide_function> query_wide_call{"ADVAPI32", "RegQueryValueExW"};
dll_call<set_wide_function> set_wide_call{"ADVAPI32", "RegSetValueExW"};
dll_call<delete_wide_function> delete_wide_call{"ADVAPI32", "RegDeleteValueW"};
constexpr wchar_t pending_value_wide[] = L"PendingFileRenameOperations";

wchar_t fold(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Whether entry is "\??\" and path, as Windows writes a path that it is
// to delete, in any letter case.
bool names_path(const wchar_t* entry, const wchar_t* path)
{
    if (entry[0] != L'\\' || entry[1] != L'?' || entry[2] != L'?' || entry[3] != L'\\')
        return false;
    for (entry += 4; *entry && fold(*entry) == fold(*path); ++entry, ++path) {
    }
    return !*entry && !*path;
}

// Takes the last pair that deletes path (the name, then an empty one) out of
// the list of count letters; false when there is none.
bool take_out_entry(wchar_t* list, DWORD& count, const wchar_t* path)
{
    wchar_t* found = nullptr;
    for (wchar_t* entry = list; entry < list + count && *entry;) {
        wchar_t* target = entry + wcslen(entry) + 1;
        if (target >= list + count)
            break;
        if (!*target && names_path(entry, path))
            found = entry;
        entry = target + wcslen(target) + 1;
    }
    if (!found)
        return false;
    wchar_t* after = found + wcslen(found) + 2;
    memmove(found, after, (list + count - after) * sizeof(wchar_t));
    count -= static_cast<DWORD>(after - found);
    return true;
}

// Takes the deletions that this run asked MoveFileExA for (the first count
// of paths) out of the pending list again, and leaves every other entry as
// it stands; a list that held nothing else goes.
void take_out_pending(const char* const* paths, int count)
{
    auto query = query_wide_call.get();
    auto set = set_wide_call.get();
    auto remove = delete_wide_call.get();
    HKEY opened;
    if (!count || !query || !set || !remove ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, session_manager_key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened) !=
            ERROR_SUCCESS)
        return;
    key_guard key(opened);
    DWORD type, size = 0;
    if (query(opened, pending_value_wide, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
        return;
    local_guard memory(LocalAlloc(LMEM_FIXED, size + 2 * sizeof(wchar_t)));
    auto* list = static_cast<wchar_t*>(memory.get());
    if (!list || query(opened, pending_value_wide, nullptr, &type, reinterpret_cast<BYTE*>(list), &size) != ERROR_SUCCESS)
        return;
    DWORD letters = size / sizeof(wchar_t);
    list[letters] = list[letters + 1] = L'\0';
    bool changed = false;
    for (int i = count - 1; i >= 0; --i) {
        path_buffer full;
        wchar_t wide[path_size];
        if (find_full_form(paths[i], full) && MultiByteToWideChar(CP_ACP, 0, full, -1, wide, path_size) > 0)
            changed |= take_out_entry(list, letters, wide);
    }
    if (!changed)
        return;
    // What is left is the other programs' entries and the NUL that ends
    // the list, or that NUL alone.
    if (letters <= 1)
        remove(opened, pending_value_wide);
    else
        set(opened, pending_value_wide, 0, REG_MULTI_SZ, reinterpret_cast<BYTE*>(list), letters * sizeof(wchar_t));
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

restart_outlook plan_restart(const char* const* paths, int count, restart_plan& plan)
{
    plan.count = 0;
    for (int i = 0; i < count; ++i)
        if (!path_fits(paths[i]))
            return restart_outlook::refused;
    // Only the files that are there: what is missing is not scheduled, and
    // not promised.
    bool nt = is_windows_nt();
    const char* forms[restart_forecast_limit];
    for (int i = 0; i < count && plan.count < restart_forecast_limit; ++i) {
        form_found form = nt ? (is_file_restart_reaches(paths[i]) ? form_found::found : form_found::no_file)
                             : find_restart_form(paths[i], plan.forms[plan.count]);
        if (form == form_found::none)
            return restart_outlook::refused;
        if (form == form_found::found) {
            plan.paths[plan.count] = paths[i];
            forms[plan.count] = plan.forms[plan.count];
            ++plan.count;
        }
    }
    return nt ? forecast_pending_list() : forecast_restart_file(forms, plan.count);
}

unsigned long schedule_restart_plan(const restart_plan& plan)
{
    if (!is_windows_nt()) {
        path_buffer file_name;
        const char* forms[restart_forecast_limit];
        for (int i = 0; i < plan.count; ++i)
            forms[i] = plan.forms[i];
        if (!plan.count)
            return 0;
        return find_restart_file(file_name) && add_restart_entries(file_name, forms, plan.count) == 0
                   ? 0
                   : ERROR_WRITE_FAULT;
    }
    for (int i = 0; i < plan.count; ++i) {
        if (!MoveFileExA(plan.paths[i], nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            DWORD error = GetLastError();
            take_out_pending(plan.paths, i);
            return error ? error : ERROR_WRITE_FAULT;
        }
    }
    return 0;
}
