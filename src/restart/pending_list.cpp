// NT's road: the pending list in the Session Manager key, which MoveFileExA
// adds to.
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/guards.h"
#include "osdep/item.h"
#include "osdep/letter_case.h"
#include "restart/roads.h"

namespace {

constexpr char session_manager_key[] = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr char pending_value[] = "PendingFileRenameOperations";

} // namespace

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

namespace {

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

// Whether entry is "\??\" and path, as Windows writes a path that it is
// to delete, in any letter case.
bool names_path(const wchar_t* entry, const wchar_t* path)
{
    return wide_begins_with(entry, L"\\??\\") == 4 && same_wide_name(entry + 4, path);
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

} // namespace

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
