// NT's road: the pending list in the Session Manager key, which Windows
// works through at its next start.
#include <string.h>
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/guards.h"
#include "osdep/item.h"
#include "osdep/registry.h"
#include "restart/roads.h"

namespace {

// The pending list is read and written in Unicode: through the A calls the
// entries of other programs with letters outside the code page would come
// back with similar letters, naming other files.
using set_wide_function = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
using delete_wide_function = LONG(WINAPI*)(HKEY, LPCWSTR);
dll_call<set_wide_function> set_wide_call{"ADVAPI32", "RegSetValueExW"};
dll_call<delete_wide_function> delete_wide_call{"ADVAPI32", "RegDeleteValueW"};
constexpr wchar_t pending_value[] = L"PendingFileRenameOperations";

// What one deletion adds, in letters: "\??\", the full path and its NUL,
// and the empty name that makes the entry a deletion.
constexpr DWORD deletion_room = 4 + path_size + 1;

// The end of the name at at, before end; end when it has no NUL there.
DWORD name_end(const wchar_t* list, DWORD at, DWORD end)
{
    while (at < end && list[at])
        ++at;
    return at;
}

// Where the entries of a list of count letters end, as Windows writes it:
// pairs of names, the first of each never empty, then the one empty name
// that ends the list, as its last letter; or no name at all, NULs only.
// Anything else (an odd count of names, no empty name at the end, letters
// after it) is read by Windows in pairs as it stands, and another pair
// added to it would pair other names: false.
bool find_entries_end(const wchar_t* list, DWORD count, DWORD& entries)
{
    DWORD at = 0;
    while (at < count && !list[at])
        ++at;
    if (at == count) {
        entries = 0;
        return true;
    }
    for (at = 0;;) {
        if (at >= count)
            return false;
        if (!list[at]) {
            entries = at;
            return at + 1 == count;
        }
        DWORD target = name_end(list, at, count) + 1;
        at = name_end(list, target, count) + 1;
    }
}

// The pending list read whole, in memory with room for extra letters after
// its entries.
struct read_list {
    ~read_list()
    {
        if (letters)
            LocalFree(letters);
    }
    wchar_t* letters = nullptr;
    DWORD entries = 0; // letters of the entries, without the NUL that ends the list
    bool found = false; // whether the value is there
};

// ERROR_SUCCESS, or why the list cannot be added to: a value that is not a
// list of names Windows wrote (ERROR_INVALID_DATA), or what Windows answered.
LONG read_pending_list(HKEY key, read_list& list, DWORD extra)
{
    auto query = find_query_wide();
    if (!query)
        return ERROR_CALL_NOT_IMPLEMENTED;
    DWORD type = REG_MULTI_SZ, size = 0;
    LONG status = query(key, pending_value, nullptr, &type, nullptr, &size);
    list.found = status != ERROR_FILE_NOT_FOUND;
    if (!list.found)
        size = 0;
    else if (status != ERROR_SUCCESS)
        return status;
    if (type != REG_MULTI_SZ || size % sizeof(wchar_t))
        return ERROR_INVALID_DATA;
    DWORD count = size / sizeof(wchar_t);
    list.letters = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, (count + extra + 1) * sizeof(wchar_t)));
    if (!list.letters)
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD read = size;
    if (size) {
        // The value may have changed since its size was asked.
        status = query(key, pending_value, nullptr, &type, reinterpret_cast<BYTE*>(list.letters), &read);
        if (status != ERROR_SUCCESS)
            return status;
        if (read != size || type != REG_MULTI_SZ)
            return ERROR_INVALID_DATA;
    }
    return find_entries_end(list.letters, count, list.entries) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// The entry that deletes path at the restart, as Windows writes it: "\??\"
// and the full path, then an empty name. Its length in letters, or 0.
DWORD put_deletion(const char* path, wchar_t* at)
{
    path_buffer full;
    if (!find_full_form(path, full))
        return 0;
    static constexpr wchar_t nt_prefix[] = L"\\??\\";
    memcpy(at, nt_prefix, sizeof nt_prefix - sizeof(wchar_t));
    int letters = MultiByteToWideChar(CP_ACP, 0, full, -1, at + 4, path_size);
    if (letters <= 0)
        return 0;
    at[4 + letters] = L'\0';
    return 4 + static_cast<DWORD>(letters) + 1;
}

// The entries that add_pending_deletions wrote in this run, which
// take_out_pending_deletions takes out again.
struct written_deletions {
    wchar_t letters[restart_forecast_limit * deletion_room];
    DWORD count;
} last_written;

} // namespace

LONG open_session_manager(HKEY& opened)
{
    constexpr char session_manager_key[] = "System\\CurrentControlSet\\Control\\Session Manager";
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, session_manager_key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened);
}

// Windows NT writes the pending list into the machine's Session Manager
// key, which only administrators may write (elevated, from Vista on), and
// works through it in pairs of names.
restart_outlook forecast_pending_list()
{
    HKEY opened;
    LONG status = open_session_manager(opened);
    if (status != ERROR_SUCCESS)
        return refusal_of(static_cast<DWORD>(status));
    key_guard key(opened);
    read_list list;
    status = read_pending_list(opened, list, 0);
    return status == ERROR_SUCCESS ? restart_outlook::writable : refusal_of(static_cast<DWORD>(status));
}

// The deletions of all the paths in one write of the whole value, which
// lands whole or not at all: the entries of other programs as they stood,
// then ours, then the empty name that ends the list.
DWORD add_pending_deletions(const char* const* paths, int count)
{
    auto set = set_wide_call.get();
    HKEY opened;
    LONG status = set ? open_session_manager(opened) : ERROR_CALL_NOT_IMPLEMENTED;
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    key_guard key(opened);
    read_list list;
    status = read_pending_list(opened, list, static_cast<DWORD>(count) * deletion_room);
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    wchar_t* ours = list.letters + list.entries;
    DWORD added = 0;
    for (int i = 0; i < count; ++i) {
        DWORD length = put_deletion(paths[i], ours + added);
        if (!length)
            return ERROR_INVALID_NAME;
        added += length;
    }
    ours[added] = L'\0';
    DWORD letters = list.entries + added + 1;
    status = set(opened, pending_value, 0, REG_MULTI_SZ, reinterpret_cast<BYTE*>(list.letters),
                 letters * sizeof(wchar_t));
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    memcpy(last_written.letters, ours, added * sizeof(wchar_t));
    last_written.count = added;
    return ERROR_SUCCESS;
}

// Takes the deletions of the last add_pending_deletions out again, in one
// write: the last place where the list holds them, as they were written,
// each an entry of its own; every other entry stays as it stands, and a
// list left with none goes. False when they are not found or the write
// fails.
bool take_out_pending_deletions()
{
    DWORD ours = last_written.count;
    last_written.count = 0;
    auto set = set_wide_call.get();
    auto remove = delete_wide_call.get();
    HKEY opened;
    if (!ours || !set || !remove || open_session_manager(opened) != ERROR_SUCCESS)
        return false;
    key_guard key(opened);
    read_list list;
    if (read_pending_list(opened, list, 0) != ERROR_SUCCESS)
        return false;
    // Entry by entry, so that ours are never found across two of others.
    DWORD found = list.entries + 1;
    for (DWORD at = 0; at < list.entries;) {
        if (at + ours <= list.entries && !memcmp(list.letters + at, last_written.letters, ours * sizeof(wchar_t)))
            found = at;
        DWORD target = name_end(list.letters, at, list.entries) + 1;
        at = name_end(list.letters, target, list.entries) + 1;
    }
    if (found > list.entries)
        return false;
    wchar_t* from = list.letters + found;
    memmove(from, from + ours, (list.entries - found - ours + 1) * sizeof(wchar_t));
    DWORD letters = list.entries - ours + 1;
    if (letters == 1)
        return remove(opened, pending_value) == ERROR_SUCCESS;
    return set(opened, pending_value, 0, REG_MULTI_SZ, reinterpret_cast<BYTE*>(list.letters),
               letters * sizeof(wchar_t)) == ERROR_SUCCESS;
}
