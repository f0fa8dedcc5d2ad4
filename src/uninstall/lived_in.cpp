#include "uninstall/lived_in.h"

#include <windows.h>

#include "osdep/guards.h"
#include "osdep/kernel_call.h"
#include "osdep/osdep.h"

namespace {

// A path in the forms it is compared in: as given and, where the file
// system has one, its 8.3 form; each a compare form in upper case.
struct path_forms {
    path_buffer given;
    path_buffer short_form;
};

using short_path_function = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
// Windows 2000 and Windows Me on, in shell32; older shells keep the same
// folders in the Shell Folders values only.
using folder_path_function = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

constexpr char version_key[] = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr char shell_folders_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The user's, then all users'.
const HKEY shell_folder_roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
constexpr const char* programs_values[] = {"ProgramFilesDir", "CommonFilesDir"};
// The shell's folder numbers (CSIDL_...) run below this; the ones that name
// no folder of the file system are refused by the call.
constexpr int folder_numbers = 0x40;
constexpr int start_menu_numbers[] = {0x000b, 0x0016}; // the user's, all users'
constexpr const char* start_menu_values[] = {"Start Menu", "Common Start Menu"};

void upper_compare_form(path_buffer& form, const char* path)
{
    path_compare_form(form, path);
    CharUpperBuffA(form, lstrlenA(form));
}

void make_forms(path_forms& forms, const char* path)
{
    upper_compare_form(forms.given, path);
    forms.short_form[0] = '\0';
    auto short_path = find_kernel_call<short_path_function>("GetShortPathNameA");
    path_buffer found;
    DWORD length = short_path ? short_path(forms.given, found, sizeof found) : 0;
    if (length > 0 && length < sizeof found)
        upper_compare_form(forms.short_form, found);
}

bool forms_within(const path_forms& inner, const path_forms& outer)
{
    const char* inners[] = {inner.given, inner.short_form};
    const char* outers[] = {outer.given, outer.short_form};
    for (const char* i : inners)
        for (const char* o : outers)
            if (*i && *o && path_is_within(i, o))
                return true;
    return false;
}

folder_path_function find_folder_path()
{
    HMODULE shell = GetModuleHandleA("SHELL32");
    FARPROC proc = shell ? GetProcAddress(shell, "SHGetFolderPathA") : nullptr;
    return reinterpret_cast<folder_path_function>(reinterpret_cast<void*>(proc));
}

// The text of one value, when it is a text that fits.
bool folder_value(HKEY root, const char* key_name, const char* name, path_buffer& folder)
{
    key_guard key;
    if (RegOpenKeyExA(root, key_name, 0, KEY_READ, key.out()) != ERROR_SUCCESS)
        return false;
    DWORD type, size = sizeof folder - 1;
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(folder), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    folder[size] = '\0';
    return true;
}

// Calls visit with the text of each value of the key until it answers true;
// returns its answer.
template <class Visit>
bool any_value_folder(HKEY root, const char* key_name, Visit& visit)
{
    key_guard key;
    if (RegOpenKeyExA(root, key_name, 0, KEY_READ, key.out()) != ERROR_SUCCESS)
        return false;
    path_buffer folder;
    for (DWORD i = 0;; ++i) {
        char name[path_size];
        DWORD name_size = sizeof name, type, size = sizeof folder - 1;
        LONG status = RegEnumValueA(key.get(), i, name, &name_size, nullptr, &type,
                                    reinterpret_cast<BYTE*>(folder), &size);
        if (status == ERROR_MORE_DATA) // no folder of that length
            continue;
        if (status != ERROR_SUCCESS)
            return false;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            folder[size] = '\0';
            if (visit(folder))
                return true;
        }
    }
}

template <class Visit>
bool any_lived_in_folder(Visit& visit)
{
    path_buffer folder;
    UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    if (length > 0 && length < sizeof folder && visit(folder))
        return true;
    length = GetSystemDirectoryA(folder, sizeof folder);
    if (length > 0 && length < sizeof folder && visit(folder))
        return true;
    for (const char* name : programs_values)
        if (folder_value(HKEY_LOCAL_MACHINE, version_key, name, folder) && visit(folder))
            return true;
    for (HKEY root : shell_folder_roots)
        if (any_value_folder(root, shell_folders_key, visit))
            return true;
    if (folder_path_function folder_path = find_folder_path())
        for (int number = 0; number < folder_numbers; ++number)
            if (SUCCEEDED(folder_path(nullptr, number, nullptr, 0, folder)) && visit(folder))
                return true;
    return false;
}

} // namespace

int holds_lived_in_folder(const char* path)
{
    path_forms candidate;
    make_forms(candidate, path);
    if (is_drive_root(candidate.given) || is_drive_root(candidate.short_form))
        return 1;
    auto held = [&](const char* folder) {
        if (!is_full_path(folder))
            return false;
        path_forms lived_in;
        make_forms(lived_in, folder);
        return forms_within(lived_in, candidate);
    };
    return any_lived_in_folder(held);
}

int lies_in_start_menu(const char* path)
{
    path_forms candidate;
    make_forms(candidate, path);
    auto inside = [&](const char* folder) {
        if (!is_full_path(folder))
            return false;
        path_forms menu;
        make_forms(menu, folder);
        // Inside, not the menu itself.
        return forms_within(candidate, menu) && !forms_within(menu, candidate);
    };
    path_buffer folder;
    for (const char* name : start_menu_values)
        for (HKEY root : shell_folder_roots)
            if (folder_value(root, shell_folders_key, name, folder) && inside(folder))
                return 1;
    if (folder_path_function folder_path = find_folder_path())
        for (int number : start_menu_numbers)
            if (SUCCEEDED(folder_path(nullptr, number, nullptr, 0, folder)) && inside(folder))
                return 1;
    return 0;
}
