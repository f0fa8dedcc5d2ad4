// The folders that Windows names: where the registry, the shell, the
// profiles and the drives say Windows and its users live.
#include "protection/protected_folders.h"

#include <string.h>
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/drive.h"
#include "osdep/guards.h"
#include "osdep/item.h"
#include "osdep/letter_case.h"
#include "osdep/osdep.h"
#include "osdep/registry.h"
#include "protection/identity.h"
#include "protection/protected_set.h"

namespace {

// Windows 2000 and Windows Me on, in shell32; older shells keep the same
// folders in the Shell Folders values only.
using folder_path_function = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
dll_call<folder_path_function> folder_path_call{"SHELL32", "SHGetFolderPathA"};
// XP SP2 on: whether this 32-bit program runs on 64-bit Windows.
using wow64_function = BOOL(WINAPI*)(HANDLE, PBOOL);
dll_call<wow64_function> wow64_call{kernel32_dll, "IsWow64Process"};

using folder_call = UINT(WINAPI*)(LPSTR, UINT);
const folder_call folder_calls[] = {GetWindowsDirectoryA, GetSystemDirectoryA};
// Under WOW64 the system folder is the 32-bit one (SysWOW64); the 64-bit
// one is reached through this name inside the Windows folder.
constexpr char native_system_folder[] = "Sysnative";
// The 64-bit programs folders as 64-bit Windows gives them to every
// program, also where the registry's 64-bit view does not name them.
constexpr const char* programs_variables[] = {"ProgramW6432", "CommonProgramW6432"};

constexpr char version_key[] = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr char shell_folders_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// NT's, then Windows 95's.
constexpr const char* profile_list_keys[] = {"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                                             "Software\\Microsoft\\Windows\\CurrentVersion\\ProfileList"};
constexpr char profiles_value[] = "ProfilesDirectory";
constexpr char profile_image_value[] = "ProfileImagePath";
// Full paths from Vista on; names inside the profiles folder before it.
constexpr const char* profile_values[] = {"Default", "Public", "AllUsersProfile", "DefaultUserProfile", nullptr};
// The user's, then all users'.
const HKEY shell_folder_roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
// What CSIDL_PROGRAM_FILES and the like mean to 32-bit and 64-bit programs.
constexpr const char* programs_values[] = {"ProgramFilesDir",       "CommonFilesDir",      "ProgramW6432Dir",
                                           "CommonW6432Dir",        "ProgramFilesDir (x86)",
                                           "CommonFilesDir (x86)", nullptr};
// The shell's folder numbers (CSIDL_...) run below this; the ones that name
// no folder of the file system are refused by the call.
constexpr int folder_numbers = 0x40;
// The Start Menus, the user's and all users', by number and by value name.
constexpr int start_menu_numbers[] = {0x000b, 0x0016};
constexpr const char* start_menu_values[] = {"Start Menu", "Common Start Menu", nullptr};
// Each drive's Recycle Bin: Windows 95's, NT's, Vista's.
constexpr const char* recycle_bins[] = {"RECYCLED", "RECYCLER", "$Recycle.Bin"};

// Grows as the run needs it.
folder_set protected_set{nullptr, 0, 0};
bool worked_out;
// A folder that found no memory, or whose place could not be worked out
// whole (a final path that did not fit): the set is no longer all that is
// protected, so every path counts as holding a protected folder.
bool set_whole;

void add_folder(folder_set& set, const char* folder, bool start_menu = false)
{
    // Off a fixed drive no path that the uninstall accepts can be it or hold
    // it, and looking costs most (a network).
    if (!is_full_path(folder) || !is_on_fixed_drive(folder))
        return;
    path_view view;
    make_view(view, folder);
    view.start_menu = start_menu;
    if (!view.whole || !make_room(set.folders, set.capacity, set.count) || !set_add_folder(set, view))
        set_whole = false;
}

bool is_named(const char* name, const char* const* names)
{
    for (; *names; ++names)
        if (same_letters(name, *names))
            return true;
    return false;
}

// The text of a value of a text type, its %...% references expanded where
// its type says so.
bool read_text(HKEY key, const char* name, path_buffer& text)
{
    path_buffer raw;
    DWORD type;
    if (query_ansi_text(key, name, raw, type) != 0 || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    if (type == REG_SZ) {
        lstrcpyA(text, raw);
        return true;
    }
    DWORD length = ExpandEnvironmentStringsA(raw, text, sizeof text);
    return length > 0 && length <= sizeof text;
}

// Each text value of the key, or of those named in names (a list closed by
// a null), into the set; those named in start_menus (a list too) marked as
// Start Menus.
void add_value_folders(folder_set& set, HKEY root, const char* key_name, REGSAM view, const char* const* names,
                       const char* const* start_menus = nullptr)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key_name, 0, KEY_READ | view, &opened) != ERROR_SUCCESS)
        return;
    key_guard key(opened);
    for_each_name(opened, key_part::values, [&](const char* name) {
        path_buffer folder;
        if ((!names || is_named(name, names)) && read_text(opened, name, folder))
            add_folder(set, folder, start_menus && is_named(name, start_menus));
    });
}

// Every folder directly inside the profiles folder is a profile, whether
// ProfileList still names it or not (an account removed, its folder kept).
void add_profile_folders(folder_set& set, const char* profiles)
{
    path_buffer pattern;
    lstrcpyA(pattern, profiles);
    if (!profiles[0] || path_join(pattern, "*") != 0)
        return;
    for_each_match(pattern, [&](const char* folder, const WIN32_FIND_DATAA& found) {
        if (folder && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            add_folder(set, folder);
        return true;
    });
}

// Every user's profile and the folder that holds them.
void add_profiles(folder_set& set, const char* list_name)
{
    HKEY opened;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, list_name, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return;
    key_guard list(opened);
    path_buffer profiles, folder;
    if (!read_text(list.get(), profiles_value, profiles))
        profiles[0] = '\0';
    add_folder(set, profiles);
    add_profile_folders(set, profiles);
    for (const char* const* name = profile_values; *name; ++name) {
        if (!read_text(list.get(), *name, folder))
            continue;
        path_buffer joined;
        lstrcpyA(joined, profiles);
        if (is_full_path(folder))
            add_folder(set, folder);
        else if (profiles[0] && path_join(joined, folder) == 0)
            add_folder(set, joined);
    }
    for_each_name(opened, key_part::subkeys, [&](const char* name) {
        HKEY profile;
        if (RegOpenKeyExA(opened, name, 0, KEY_READ, &profile) != ERROR_SUCCESS)
            return;
        key_guard profile_key(profile);
        if (read_text(profile, profile_image_value, folder))
            add_folder(set, folder);
    });
}

// Every folder that the shell's numbers name, the Start Menus marked.
void add_numbered_folders(folder_set& set)
{
    auto folder_path = folder_path_call.get();
    path_buffer folder;
    for (int number = 0; folder_path && number < folder_numbers; ++number)
        if (SUCCEEDED(folder_path(nullptr, number, nullptr, 0, folder)))
            add_folder(set, folder, number == start_menu_numbers[0] || number == start_menu_numbers[1]);
}

// Where this 32-bit program runs on 64-bit Windows, the 64-bit view of the
// registry names the 64-bit programs folders. Older Windows must not be
// handed the flag.
bool runs_on_64_bit_windows()
{
    auto is_wow64 = wow64_call.get();
    BOOL wow64 = FALSE;
    return is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64;
}

// The 64-bit Windows that WOW64 hides from a 32-bit program.
void add_64_bit_folders(folder_set& set)
{
    path_buffer folder;
    for (const char* variable : programs_variables) {
        if (answer_fits(GetEnvironmentVariableA(variable, folder, sizeof folder)))
            add_folder(set, folder);
    }
    if (!runs_on_64_bit_windows())
        return;
    add_value_folders(set, HKEY_LOCAL_MACHINE, version_key, KEY_WOW64_64KEY, programs_values);
    if (answer_fits(GetWindowsDirectoryA(folder, sizeof folder)) && path_join(folder, native_system_folder) == 0)
        add_folder(set, folder);
}

void add_recycle_bins(folder_set& set)
{
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // A letter that names no drive is DRIVE_NO_ROOT_DIR, not fixed.
        drive_root root(letter);
        if (!is_on_fixed_drive(root.text))
            continue;
        for (const char* bin : recycle_bins) {
            path_buffer folder;
            lstrcpyA(folder, root.text);
            strcat(folder, bin);
            if (GetFileAttributesA(folder) != INVALID_FILE_ATTRIBUTES)
                add_folder(set, folder);
        }
    }
}

void ensure_worked_out()
{
    if (!worked_out)
        work_out_protected_folders();
}

} // namespace

void work_out_protected_folders()
{
    worked_out = true;
    set_whole = true;
    protected_set.count = 0;
    forget_dll_calls();
    forget_opened_folders();

    path_buffer folder;
    for (folder_call call : folder_calls) {
        if (answer_fits(call(folder, sizeof folder)))
            add_folder(protected_set, folder);
    }
    add_value_folders(protected_set, HKEY_LOCAL_MACHINE, version_key, 0, programs_values);
    add_64_bit_folders(protected_set);
    for (HKEY root : shell_folder_roots)
        add_value_folders(protected_set, root, shell_folders_key, 0, nullptr, start_menu_values);
    add_numbered_folders(protected_set);
    for (const char* list : profile_list_keys)
        add_profiles(protected_set, list);
    add_recycle_bins(protected_set);
}

int protected_folders_whole()
{
    ensure_worked_out();
    return set_whole;
}

int holds_protected_folder(const char* path)
{
    // A pattern (in its last part, the only one the shell expands) takes
    // the items of its folder that it matches: refused when that folder is
    // a protected one (its items are the user's) or holds one.
    path_buffer pattern_folder;
    if (has_wildcard(path)) {
        lstrcpyA(pattern_folder, path);
        const char* last = path_last_separator(pattern_folder);
        pattern_folder[last ? last - pattern_folder : 0] = '\0';
        path = pattern_folder;
    }
    path_view candidate;
    make_view(candidate, path);
    if (is_drive_root(candidate.long_form) || is_drive_root(candidate.short_form) || !candidate.whole)
        return 1;
    ensure_worked_out();
    return !set_whole || set_standing(protected_set, candidate, standing::holds);
}

int lies_in_start_menu(const char* path)
{
    path_view candidate;
    make_view(candidate, path);
    ensure_worked_out();
    return candidate.whole && set_standing(protected_set, candidate, standing::lies_inside, true);
}
