#include "uninstall/lived_in.h"

#include <string.h>
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/drive.h"
#include "osdep/guards.h"
#include "osdep/osdep.h"
#include "osdep/short_path.h"
#include "uninstall/protected_set.h"

namespace {

// Windows 2000 and Windows Me on, in shell32; older shells keep the same
// folders in the Shell Folders values only.
using folder_path_function = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
// Vista on: where a handle really leads, through links and drive letters.
using final_path_function = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
// XP SP2 on: whether this 32-bit program runs on 64-bit Windows.
using wow64_function = BOOL(WINAPI*)(HANDLE, PBOOL);

using folder_call = UINT(WINAPI*)(LPSTR, UINT);
const folder_call folder_calls[] = {GetWindowsDirectoryA, GetSystemDirectoryA};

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
constexpr int start_menu_numbers[] = {0x000b, 0x0016}; // the user's, all users'
constexpr const char* start_menu_values[] = {"Start Menu", "Common Start Menu", nullptr};
// Each drive's Recycle Bin: Windows 95's, NT's, Vista's.
constexpr const char* recycle_bins[] = {"RECYCLED", "RECYCLER", "$Recycle.Bin"};

// Room for a machine with some hundred profiles; see set_overflowed.
constexpr int lived_in_capacity = 384;
path_view lived_in_folders[lived_in_capacity];
folder_set lived_in{lived_in_folders, lived_in_capacity, 0};
constexpr int start_menu_capacity = 8;
path_view start_menu_folders[start_menu_capacity];
folder_set start_menus{start_menu_folders, start_menu_capacity, 0};
bool worked_out;
// A folder that found no room in its set: the set is no longer the whole
// list of what is protected, so every path counts as holding one.
bool set_overflowed;

void upper_compare_form(path_buffer& form, const char* path)
{
    path_compare_form(form, path);
    CharUpperBuffA(form, lstrlenA(form));
}

// A folder opened for what the file system calls it: no access asked, so
// that nothing is refused, and every share mode, so that nobody is hindered.
// Windows 95 opens no folder.
HANDLE open_item(const char* form)
{
    char path[path_size + 1];
    lstrcpyA(path, form);
    if (is_drive_root(path))
        strcat(path, "\\");
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool read_identity(HANDLE item, file_identity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(item, &information))
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

// Folders opened while the set is worked out, with what they answered: the
// protected folders share most of their parents (C:\, the profiles), and
// the paths checked later share them too. Opening a folder is dear (Wine
// takes most of a millisecond).
struct known_folder {
    path_buffer form;
    file_identity identity;
    bool opened;
};
constexpr int known_capacity = 256;
known_folder known_folders[known_capacity];
int known_count;
bool remembering;

bool find_identity(const char* form, file_identity& identity)
{
    for (int i = 0; i < known_count; ++i)
        if (strcmp(known_folders[i].form, form) == 0) {
            identity = known_folders[i].identity;
            return known_folders[i].opened;
        }
    HANDLE item = open_item(form);
    bool opened = item != INVALID_HANDLE_VALUE && read_identity(item, identity);
    if (item != INVALID_HANDLE_VALUE)
        CloseHandle(item);
    if (remembering && known_count < known_capacity) {
        known_folder& known = known_folders[known_count++];
        lstrcpyA(known.form, form);
        known.identity = identity;
        known.opened = opened;
    }
    return opened;
}

// The identities of each folder above the compare form.
void add_parents(path_view& view, const char* form)
{
    path_buffer at;
    lstrcpyA(at, form);
    file_identity identity;
    while (cut_last_part(at))
        if (find_identity(at, identity))
            view_add_identity(view, identity);
}

void make_view(path_view& view, const char* path)
{
    // Opened as written: a name in another letter case costs Wine a search
    // through its folder.
    path_buffer form;
    path_compare_form(form, path);
    lstrcpyA(view.long_form, form);
    CharUpperBuffA(view.long_form, lstrlenA(view.long_form));
    view.short_form[0] = '\0';
    view_clear_chain(view);
    path_buffer found;
    // "C:" alone would be the current folder of that drive.
    if (!is_drive_root(form) && find_short_form(form, found))
        upper_compare_form(view.short_form, found);

    HANDLE item = open_item(form);
    if (item != INVALID_HANDLE_VALUE) {
        file_identity identity;
        if (read_identity(item, identity)) {
            view_add_identity(view, identity);
            view.own = 1;
        }
        // Its parents where it really lies: the folder above a link's
        // target is not the folder above the link.
        auto final_path = find_dll_call<final_path_function>("KERNEL32", "GetFinalPathNameByHandleA");
        char final_text[path_size];
        DWORD length = final_path ? final_path(item, final_text, sizeof final_text, 0) : 0;
        CloseHandle(item);
        if (length > 0 && length < sizeof final_text) {
            path_buffer plain, form;
            plain_final_path(plain, final_text);
            path_compare_form(form, plain);
            add_parents(view, form);
        }
    }
    add_parents(view, form);
}

void add_folder(folder_set& set, const char* folder)
{
    if (!is_full_path(folder))
        return;
    path_view view;
    make_view(view, folder);
    if (!set_add_folder(set, view))
        set_overflowed = true;
}

bool is_named(const char* name, const char* const* names)
{
    for (; *names; ++names)
        if (_strnicmp(name, *names, path_size) == 0)
            return true;
    return false;
}

// The text of a value, its %...% references expanded where its type says so.
bool read_text(HKEY key, const char* name, path_buffer& text)
{
    path_buffer raw;
    DWORD type, size = sizeof raw - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(raw), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    raw[size] = '\0';
    if (type == REG_SZ) {
        lstrcpyA(text, raw);
        return true;
    }
    DWORD length = ExpandEnvironmentStringsA(raw, text, sizeof text);
    return length > 0 && length <= sizeof text;
}

// Each text value of the key, or of those named in names (a list closed by
// a null), into the set.
void add_value_folders(folder_set& set, HKEY root, const char* key_name, REGSAM view, const char* const* names)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key_name, 0, KEY_READ | view, &opened) != ERROR_SUCCESS)
        return;
    key_guard key(opened);
    for (DWORD i = 0;; ++i) {
        char name[path_size];
        DWORD name_size = sizeof name;
        LONG status = RegEnumValueA(key.get(), i, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) // no folder of such a name
            continue;
        if (status != ERROR_SUCCESS)
            return;
        path_buffer folder;
        if ((!names || is_named(name, names)) && read_text(key.get(), name, folder))
            add_folder(set, folder);
    }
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
    for (DWORD i = 0;; ++i) {
        char name[path_size];
        DWORD name_size = sizeof name;
        LONG status = RegEnumKeyExA(list.get(), i, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return;
        HKEY profile;
        if (RegOpenKeyExA(list.get(), name, 0, KEY_READ, &profile) != ERROR_SUCCESS)
            continue;
        key_guard profile_key(profile);
        if (read_text(profile_key.get(), profile_image_value, folder))
            add_folder(set, folder);
    }
}

void add_numbered_folders(folder_set& set, const int* numbers, int count)
{
    auto folder_path = find_dll_call<folder_path_function>("SHELL32", "SHGetFolderPathA");
    path_buffer folder;
    for (int i = 0; folder_path && i < count; ++i)
        if (SUCCEEDED(folder_path(nullptr, numbers ? numbers[i] : i, nullptr, 0, folder)))
            add_folder(set, folder);
}

// Where this 32-bit program runs on 64-bit Windows, the 64-bit view of the
// registry names the 64-bit programs folders. Older Windows must not be
// handed the flag.
bool runs_on_64_bit_windows()
{
    auto is_wow64 = find_dll_call<wow64_function>("KERNEL32", "IsWow64Process");
    BOOL wow64 = FALSE;
    return is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64;
}

void add_recycle_bins(folder_set& set)
{
    DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        char root[] = {static_cast<char>('A' + letter), ':', '\\', '\0'};
        if (!(drives & (1u << letter)) || !is_on_fixed_drive(root))
            continue;
        for (const char* bin : recycle_bins) {
            path_buffer folder;
            lstrcpyA(folder, root);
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
    set_overflowed = false;
    lived_in.count = start_menus.count = 0;
    known_count = 0;
    remembering = true;

    path_buffer folder;
    for (folder_call call : folder_calls) {
        UINT length = call(folder, sizeof folder);
        if (length > 0 && length < sizeof folder)
            add_folder(lived_in, folder);
    }
    add_value_folders(lived_in, HKEY_LOCAL_MACHINE, version_key, 0, programs_values);
    if (runs_on_64_bit_windows())
        add_value_folders(lived_in, HKEY_LOCAL_MACHINE, version_key, KEY_WOW64_64KEY, programs_values);
    for (HKEY root : shell_folder_roots)
        add_value_folders(lived_in, root, shell_folders_key, 0, nullptr);
    add_numbered_folders(lived_in, nullptr, folder_numbers);
    for (const char* list : profile_list_keys)
        add_profiles(lived_in, list);
    add_recycle_bins(lived_in);

    for (HKEY root : shell_folder_roots)
        add_value_folders(start_menus, root, shell_folders_key, 0, start_menu_values);
    add_numbered_folders(start_menus, start_menu_numbers, sizeof start_menu_numbers / sizeof *start_menu_numbers);
    remembering = false;
}

int protected_folders_whole()
{
    ensure_worked_out();
    return !set_overflowed;
}

int holds_lived_in_folder(const char* path)
{
    // A pattern (in its last part, the only one the shell expands) takes
    // the items of its folder that it matches: the test is then whether
    // such a folder lies below that folder.
    standing asked = standing::holds;
    path_buffer pattern_folder;
    if (has_wildcard(path)) {
        lstrcpyA(pattern_folder, path);
        const char* last = path_last_separator(pattern_folder);
        pattern_folder[last ? last - pattern_folder : 0] = '\0';
        path = pattern_folder;
        asked = standing::holds_below;
    }
    path_view candidate;
    make_view(candidate, path);
    if (is_drive_root(candidate.long_form) || is_drive_root(candidate.short_form))
        return 1;
    ensure_worked_out();
    return set_overflowed || set_standing(lived_in, candidate, asked);
}

int lies_in_start_menu(const char* path)
{
    path_view candidate;
    make_view(candidate, path);
    ensure_worked_out();
    return set_standing(start_menus, candidate, standing::lies_inside);
}
