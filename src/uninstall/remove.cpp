#include "uninstall/remove.h"

#include <string.h>
#include <windows.h>
#include <shellapi.h>

#include "osdep/dll_call.h"
#include "osdep/drive.h"
#include "osdep/guards.h"
#include "osdep/item.h"
#include "osdep/osdep.h"
#include "protection/placement.h"
#include "protection/protected_set.h"
#include "protection/protected_folders.h"
#include "uninstall/recycle_bin.h"
#include "uninstall/record.h"

namespace {
constexpr char list_separators[] = ";";
constexpr FILEOP_FLAGS recycle_flags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
static_assert(recycle_flags == 0x0054);

// shell32's DllGetVersion answer.
struct shell_version {
    DWORD size, major, minor, build, platform;
};
using version_function = HRESULT(CALLBACK*)(shell_version*);
dll_call<version_function> version_call{"SHELL32", "DllGetVersion"};

// The shell of Windows 2000 and Me on (shell32 5.0) asks before it deletes
// for good what it cannot move to the Recycle Bin, when asked to; an older
// shell is not handed a bit it does not know.
FILEOP_FLAGS shell_flags()
{
    auto version = version_call.get();
    shell_version answer;
    memset(&answer, 0, sizeof answer);
    answer.size = sizeof answer;
    bool knows_nuke_warning = version && SUCCEEDED(version(&answer)) && answer.major >= 5;
    return knows_nuke_warning ? recycle_flags | FOF_WANTNUKEWARNING : recycle_flags;
}

// Whether a file or folder is at path, or a pattern matches one, asked as
// the shell will find it: a search misses what GetFileAttributesA finds
// (the 64-bit system folder through Sysnative, a drive's root).
bool is_there(const char* path)
{
    if (!has_wildcard(path))
        return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    WIN32_FIND_DATAA found;
    search_guard search(opened_or_null(FindFirstFileA(path, &found)));
    return static_cast<bool>(search);
}

// The folder that holds the item at path, in compare form; false for a
// drive.
bool find_holding_folder(const char* path, path_buffer& folder)
{
    path_compare_form(folder, path);
    return cut_last_part(folder);
}

// The full form of the path without the separators that may end it: the
// shell takes nothing for a folder written with one. False when it does not
// fit.
bool full_form_for_shell(path_buffer& full, const char* path)
{
    if (!find_full_form(path, full))
        return false;
    // A drive keeps its separator ("C:\").
    int length = lstrlenA(full);
    while (!is_drive_root(full) && path_last_separator(full) == full + length - 1)
        full[--length] = '\0';
    return true;
}

// The shell's delete of the names (each with its NUL, then an empty one),
// to the Recycle Bin, with the flags given.
void hand_to_shell(const char* names, FILEOP_FLAGS flags)
{
    SHFILEOPSTRUCTA request;
    memset(&request, 0, sizeof request);
    request.wFunc = FO_DELETE;
    request.pFrom = names;
    request.fFlags = flags;
    SHFileOperationA(&request);
}
} // namespace

int remove_installed_files(file_action action)
{
    if (!install_record_read)
        return 0;
    for (char* name = strtok(install_files, list_separators); name;
         name = strtok(nullptr, list_separators)) {
        // ".", ".." or " " would name the install folder itself or a folder
        // above it, and a letter without its exact ANSI form another file.
        // A name that would not fit is skipped too: a cut path names another
        // file. A pattern in a name is left to the shell.
        path_buffer path;
        lstrcpyA(path, install_dir);
        if (!has_dots_only_part(name) && !has_inexact_letter(name) && path_join(path, name) == 0)
            action(path);
    }
    return 0;
}

int shortcut_may_go()
{
    // One shortcut: not a pattern, nor the folder that holds it. A folder
    // is a program group only inside the Start Menu; elsewhere (C:\Shortcuts)
    // it holds other programs' shortcuts too. The shortcut is no link
    // either, nor a group that holds one.
    if (!install_record_read)
        return 0;
    bool group = is_folder(install_shortcut);
    path_buffer shortcut_folder;
    return names_one_item(install_shortcut) && (!group || lies_in_start_menu(install_shortcut)) &&
           find_holding_folder(install_shortcut, shortcut_folder) &&
           shell_may_take(shortcut_folder, install_shortcut);
}

bool recycle_form(const char* path, path_buffer& full)
{
    // Safe whatever the caller did: the full form, on a drive that has a
    // Recycle Bin, nor a drive itself, nor a folder that Windows or the user
    // lives in, nor one that holds such a folder. The shell would take it
    // whole, and what it cannot move to the Recycle Bin it deletes for good.
    return is_full_path(path) && path_fits(path) && full_form_for_shell(full, path) && is_full_path(full) &&
           is_on_fixed_drive(full) && !recycle_bin_deletes_at_once(full) && !holds_protected_folder(full);
}

void send_to_recycle_bin(const char* full)
{
    // A list of one name, closed by an empty name: room for both NULs.
    char source[path_size + 1];
    lstrcpyA(source, full);
    source[lstrlenA(source) + 1] = '\0';
    // Nothing missing can be destroyed, and Wine would ask about it all the
    // same: the question only where an item is there.
    hand_to_shell(source, is_there(full) ? shell_flags() : recycle_flags);
}

void send_list_to_recycle_bin(const char* names)
{
    hand_to_shell(names, shell_flags());
}

void recycle_path(const char* path)
{
    path_buffer full;
    if (recycle_form(path, full))
        send_to_recycle_bin(full);
}
