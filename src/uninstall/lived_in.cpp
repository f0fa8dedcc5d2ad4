#include "uninstall/lived_in.h"

#include <string.h>
#include <windows.h>

#include "osdep/guards.h"
#include "osdep/dll_call.h"
#include "osdep/osdep.h"
#include "osdep/short_path.h"

namespace {

// A path in the forms it is compared in: as given and, where the file
// system has one, its 8.3 form; each a compare form in upper case.
struct path_forms {
    path_buffer given;
    path_buffer short_form;
};

// Windows 2000 and Windows Me on, in shell32; older shells keep the same
// folders in the Shell Folders values only.
using folder_path_function = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

using folder_call = UINT(WINAPI*)(LPSTR, UINT);
const folder_call folder_calls[] = {GetWindowsDirectoryA, GetSystemDirectoryA};

constexpr char version_key[] = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr char shell_folders_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The user's, then all users'.
const HKEY shell_folder_roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
constexpr const char* programs_values[] = {"ProgramFilesDir", "CommonFilesDir", nullptr};
// The shell's folder numbers (CSIDL_...) run below this; the ones that name
// no folder of the file system are refused by the call.
constexpr int folder_numbers = 0x40;
constexpr int start_menu_numbers[] = {0x000b, 0x0016}; // the user's, all users'
constexpr int start_menu_number_count = sizeof start_menu_numbers / sizeof *start_menu_numbers;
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
    path_buffer found;
    if (find_short_form(forms.given, found))
        upper_compare_form(forms.short_form, found);
}

// Long against long, 8.3 against 8.3: a path that has no 8.3 form does not
// exist, and the shell finds nothing there to take.
bool forms_within(const path_forms& inner, const path_forms& outer)
{
    return path_is_within(inner.given, outer.given) || path_is_within(inner.short_form, outer.short_form);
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
    HKEY opened;
    if (RegOpenKeyExA(root, key_name, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    key_guard key(opened);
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
    auto folder_path = find_dll_call<folder_path_function>("SHELL32", "SHGetFolderPathA");
    path_buffer folder;
    for (int i = 0; folder_path && i < count; ++i)
        if (SUCCEEDED(folder_path(nullptr, numbers ? numbers[i] : i, nullptr, 0, folder)) &&
            test(folder, candidate))
            return true;
    return false;
}

// How the candidate stands to a folder that Windows names.
enum class standing { holds, holds_below, lies_inside };

bool stands(const char* folder, const path_forms& candidate, standing asked)
{
    if (!is_full_path(folder))
        return false;
    path_forms named;
    make_forms(named, folder);
    bool held = forms_within(named, candidate), inside = forms_within(candidate, named);
    return asked == standing::holds         ? held
           : asked == standing::holds_below ? held && !inside
                                            : inside && !held;
}

bool holds(const char* folder, const path_forms& candidate)
{
    return stands(folder, candidate, standing::holds);
}

// For a pattern's folder: a folder that Windows names lies below it, where
// the pattern may match that folder or one holding it.
bool holds_below(const char* folder, const path_forms& candidate)
{
    return stands(folder, candidate, standing::holds_below);
}

// Inside, not the folder itself.
bool lies_inside(const char* folder, const path_forms& candidate)
{
    return stands(folder, candidate, standing::lies_inside);
}

} // namespace

int holds_lived_in_folder(const char* path)
{
    // A pattern (in its last part, the only one the shell expands) takes
    // the items of its folder that it matches: the test is then whether
    // such a folder lies below that folder.
    folder_test test = holds;
    path_buffer pattern_folder;
    if (has_wildcard(path)) {
        lstrcpyA(pattern_folder, path);
        const char* last = path_last_separator(pattern_folder);
        pattern_folder[last ? last - pattern_folder : 0] = '\0';
        path = pattern_folder;
        test = holds_below;
    }
    path_forms candidate;
    make_forms(candidate, path);
    if (is_drive_root(candidate.given) || is_drive_root(candidate.short_form))
        return 1;
    path_buffer folder;
    for (folder_call call : folder_calls) {
        UINT length = call(folder, sizeof folder);
        if (length > 0 && length < sizeof folder && test(folder, candidate))
            return 1;
    }
    if (any_value_folder(HKEY_LOCAL_MACHINE, version_key, test, candidate, programs_values))
        return 1;
    for (HKEY root : shell_folder_roots)
        if (any_value_folder(root, shell_folders_key, test, candidate, nullptr))
            return 1;
    return any_numbered_folder(nullptr, folder_numbers, test, candidate);
}

int lies_in_start_menu(const char* path)
{
    path_forms candidate;
    make_forms(candidate, path);
    for (HKEY root : shell_folder_roots)
        if (any_value_folder(root, shell_folders_key, lies_inside, candidate, start_menu_values))
            return 1;
    return any_numbered_folder(start_menu_numbers, start_menu_number_count, lies_inside, candidate);
}
