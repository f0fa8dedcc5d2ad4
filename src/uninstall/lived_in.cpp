#include "uninstall/lived_in.h"

#include <string.h>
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
constexpr const char* programs_values[] = {"ProgramFilesDir", "CommonFilesDir", nullptr};
// The shell's folder numbers (CSIDL_...) run below this; the ones that name
// no folder of the file system are refused by the call.
constexpr int folder_numbers = 0x40;
constexpr int start_menu_numbers[] = {0x000b, 0x0016}; // the user's, all users'
constexpr const char* start_menu_values[] = {"Start Menu", "Common Start Menu", nullptr};

void upper_compare_form(path_buffer& form, const char* path)
{
    path_compare_form(form, path);
    CharUpperBuffA(form, lstrlenA(form));
}

void make_forms(path_forms& forms, const char* path)
{
    upper_compare_form(forms.given, path);
    forms.short_form[0] = '\0';
    // "C:" alone would be the current folder of that drive.
    if (is_drive_root(forms.given))
        return;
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

bool is_named(const char* name, const char* const* names)
{
    for (; *names; ++names)
        if (_strnicmp(name, *names, path_size) == 0)
            return true;
    return false;
}

// Whether a folder that Windows names answers what is asked about the
// candidate path.
using folder_test = bool (*)(const char* folder, const path_forms& candidate);

// The test for the text of each value of the key, or of those named in
// names (a list closed by a null), until one passes.
bool any_value_folder(HKEY root, const char* key_name, folder_test test, const path_forms& candidate,
                      const char* const* names)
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
        if ((type != REG_SZ && type != REG_EXPAND_SZ) || (names && !is_named(name, names)))
            continue;
        folder[size] = '\0';
        if (test(folder, candidate))
            return true;
    }
}

// The test for each folder of the shell's numbers, where shell32 has the call.
bool any_numbered_folder(const int* numbers, int count, folder_test test, const path_forms& candidate)
{
    HMODULE shell = GetModuleHandleA("SHELL32");
    FARPROC proc = shell ? GetProcAddress(shell, "SHGetFolderPathA") : nullptr;
    auto folder_path = reinterpret_cast<folder_path_function>(reinterpret_cast<void*>(proc));
    path_buffer folder;
    for (int i = 0; folder_path && i < count; ++i)
        if (SUCCEEDED(folder_path(nullptr, numbers ? numbers[i] : i, nullptr, 0, folder)) &&
            test(folder, candidate))
            return true;
    return false;
}

bool holds(const char* folder, const path_forms& candidate)
{
    if (!is_full_path(folder))
        return false;
    path_forms lived_in;
    make_forms(lived_in, folder);
    return forms_within(lived_in, candidate);
}

// Inside, not the folder itself.
bool lies_inside(const char* folder, const path_forms& candidate)
{
    if (!is_full_path(folder))
        return false;
    path_forms outer;
    make_forms(outer, folder);
    return forms_within(candidate, outer) && !forms_within(outer, candidate);
}

} // namespace

int holds_lived_in_folder(const char* path)
{
    path_forms candidate;
    make_forms(candidate, path);
    if (is_drive_root(candidate.given) || is_drive_root(candidate.short_form))
        return 1;
    path_buffer folder;
    UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    if (length > 0 && length < sizeof folder && holds(folder, candidate))
        return 1;
    length = GetSystemDirectoryA(folder, sizeof folder);
    if (length > 0 && length < sizeof folder && holds(folder, candidate))
        return 1;
    if (any_value_folder(HKEY_LOCAL_MACHINE, version_key, holds, candidate, programs_values))
        return 1;
    for (HKEY root : shell_folder_roots)
        if (any_value_folder(root, shell_folders_key, holds, candidate, nullptr))
            return 1;
    return any_numbered_folder(nullptr, folder_numbers, holds, candidate);
}

int lies_in_start_menu(const char* path)
{
    path_forms candidate;
    make_forms(candidate, path);
    for (HKEY root : shell_folder_roots)
        if (any_value_folder(root, shell_folders_key, lies_inside, candidate, start_menu_values))
            return 1;
    return any_numbered_folder(start_menu_numbers, count_of(start_menu_numbers), lies_inside, candidate);
}
