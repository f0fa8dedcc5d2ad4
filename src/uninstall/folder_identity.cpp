#include "uninstall/folder_identity.h"

#include <string.h>
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/guards.h"
#include "osdep/osdep.h"
#include "osdep/short_path.h"
#include "uninstall/restart.h"
#include "uninstall/tree_walk.h"

namespace {

// Vista on: where a handle really leads, through links and drive letters.
using final_path_function = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
dll_call<final_path_function> final_path_call{"KERNEL32", "GetFinalPathNameByHandleA"};

enum class final_path {
    not_asked, // only its identity was wanted so far
    unknown,  // no call for it (before Vista), or the item did not open
    known,    // in final_form
    too_long, // or the call failed: where it leads is not known
};

// What opening one path told.
struct known_folder {
    path_buffer form; // compare form, as asked
    file_identity identity;
    bool opened;
    final_path final_state;
    path_buffer final_form; // compare form of where it really leads
};

// The folders opened in this run, with what they answered: the protected
// folders share most of their parents (C:\, the profiles), and the paths
// checked later share them too. Opening a folder is dear (Wine takes most
// of a millisecond). Grows as the run needs it.
known_folder* known_folders;
int known_capacity;
int known_count;

// No access asked, so that nothing is refused, and every share mode, so
// that nobody is hindered. Windows 95 opens no folder.
HANDLE open_item(const char* form)
{
    char path[path_size + 1];
    lstrcpyA(path, form);
    // "C:" alone would be the current folder of that drive.
    if (is_drive_root(path))
        strcat(path, "\\");
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Opens the item once; its final path only where asked for (a folder above
// a path needs only its identity), which costs Wine one more call.
void read_facts(known_folder& item, bool with_final)
{
    item.opened = false;
    item.final_state = final_path::unknown;
    item.final_form[0] = '\0';
    file_guard handle(opened_or_null(open_item(item.form)));
    BY_HANDLE_FILE_INFORMATION information;
    if (!handle || !GetFileInformationByHandle(handle.get(), &information))
        return;
    item.identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow,
                     information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime};
    item.opened = true;
    auto final_path_of = final_path_call.get();
    if (!with_final) {
        item.final_state = final_path::not_asked;
        return;
    }
    if (!final_path_of)
        return;
    // Room for the "\\?\UNC\" that the call puts before a network path.
    char text[path_size + 8];
    DWORD length = final_path_of(handle.get(), text, sizeof text, 0);
    path_buffer plain;
    plain[0] = '\0';
    if (length > 0 && length < sizeof text)
        plain_final_path(plain, text);
    if (!plain[0]) {
        item.final_state = final_path::too_long;
        return;
    }
    path_compare_form(item.final_form, plain);
    item.final_state = final_path::known;
}

// What form answers, opened once per run (again only for a final path not
// asked for before): copied out, since the memory may move when it grows.
void look_up(const char* form, known_folder& found, bool with_final = false)
{
    for (int i = 0; i < known_count; ++i)
        if (strcmp(known_folders[i].form, form) == 0) {
            if (with_final && known_folders[i].final_state == final_path::not_asked)
                read_facts(known_folders[i], true);
            found = known_folders[i];
            return;
        }
    lstrcpyA(found.form, form);
    read_facts(found, with_final);
    // Without memory to remember it, it is opened again when asked again.
    if (make_room(known_folders, known_capacity, known_count))
        known_folders[known_count++] = found;
}

// The identities of form (when with_itself) and of each folder above it.
void add_chain(path_view& view, const char* form, bool with_itself)
{
    path_buffer at;
    lstrcpyA(at, form);
    known_folder folder;
    for (bool more = with_itself || cut_last_part(at); more; more = cut_last_part(at)) {
        look_up(at, folder);
        if (folder.opened)
            view_add_identity(view, folder.identity);
    }
}

// The folders above where the item really lies: the folder above a link's
// target is not the folder above the link.
void add_final_chain(path_view& view, const known_folder& item, bool with_itself)
{
    if (item.final_state == final_path::too_long)
        view.whole = 0;
    else if (item.final_state == final_path::known)
        add_chain(view, item.final_form, with_itself);
}

// The very folder, on its own volume: this lets an item go to the shell, so
// it takes no looser rule than that.
bool same_place(const file_identity& a, const file_identity& b)
{
    return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}

bool is_dot_entry(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

bool same_text(const char* a, const char* b)
{
    path_buffer upper_a, upper_b;
    upper_compare_form(upper_a, a);
    upper_compare_form(upper_b, b);
    return strcmp(upper_a, upper_b) == 0;
}

// 1 when the item at path leads where real says it lies: it opens, and its
// final path is real. Without final paths there is nothing more to ask. The
// item is remembered: the shell's check opens it next.
bool leads_to(const char* path, const char* real, bool finals)
{
    if (!finals)
        return true;
    known_folder item;
    look_up(path, item, true);
    return item.opened && item.final_state == final_path::known && same_text(item.final_form, real);
}

// The item at path (a compare form inside folder's) against the folder,
// part by part below it; at gets its parts as the folder holds them.
placement item_lies_inside(const known_folder& folder, const char* path, path_buffer& at)
{
    bool finals = folder.final_state == final_path::known;
    if (folder.final_state == final_path::too_long || !path_is_within(path, folder.form) ||
        strcmp(path, folder.form) == 0)
        return placement::outside;
    // Where the item lies by the folder's final path and each part's own
    // name, as the folder holds it (not a writing of it in 8.3 form).
    path_buffer real;
    lstrcpyA(at, folder.form);
    lstrcpyA(real, finals ? folder.final_form : folder.form);
    DWORD attributes = 0;
    for (const char* part = path + strlen(folder.form) + 1; *part;) {
        const char* end = part;
        while (*end && *end != '\\')
            end = next_letter(end);
        size_t length = strlen(at);
        if (length + 1 + (end - part) >= sizeof at)
            return placement::outside;
        at[length] = '\\';
        memcpy(at + length + 1, part, end - part);
        at[length + 1 + (end - part)] = '\0';
        attributes = GetFileAttributesA(at);
        // Nothing there: the shell finds nothing to delete.
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return placement::inside;
        WIN32_FIND_DATAA found;
        search_guard search(opened_or_null(FindFirstFileA(at, &found)));
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !search || path_join(real, found.cFileName) != 0)
            return placement::outside;
        part = *end ? end + 1 : end;
    }
    if (!leads_to(at, real, finals))
        return placement::outside;
    if (finals) {
        // Its identity chain leads into the folder's own.
        path_buffer above;
        lstrcpyA(above, real);
        while (strlen(above) > strlen(folder.final_form) && cut_last_part(above)) {
        }
        known_folder found;
        look_up(above, found);
        if (!found.opened || !same_place(found.identity, folder.identity))
            return placement::outside;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? placement::folder_inside : placement::inside;
}

// An item inside, and for a folder nothing below it a link.
bool lies_inside_whole(const known_folder& folder, const char* path)
{
    path_buffer at;
    placement where = item_lies_inside(folder, path, at);
    if (where != placement::folder_inside)
        return where == placement::inside;
    text_list ignored;
    return walk_below(at, ignored) == below::clean;
}

// The folder as this run first found it; false when an item in it cannot
// be judged: on NT a folder that is there and does not open cannot be told
// from a link. Windows 95 opens no folder, and the text rules have decided;
// nothing is there in a folder that is not there.
bool open_folder(const char* folder, known_folder& own, bool& judged)
{
    path_buffer folder_form;
    path_compare_form(folder_form, folder);
    look_up(folder_form, own, true);
    judged = !is_windows_nt() || GetFileAttributesA(own.form) == INVALID_FILE_ATTRIBUTES;
    return own.opened;
}


} // namespace

void forget_opened_folders()
{
    known_count = 0;
}

void upper_compare_form(path_buffer& form, const char* path)
{
    path_compare_form(form, path);
    CharUpperBuffA(form, lstrlenA(form));
}

void make_view(path_view& view, const char* path)
{
    // Looked up in the path's own letter case: a name in another costs Wine
    // a search through its folder.
    path_buffer form;
    path_compare_form(form, path);
    upper_compare_form(view.long_form, form);
    view.short_form[0] = '\0';
    view_clear_chain(view);

    known_folder item;
    look_up(form, item, true);
    // Its 8.3 text only where its identity is not known (Windows 95, a
    // folder that does not open): an 8.3 writing of it opens as the same
    // identity. Wine takes a search of every part for it.
    path_buffer found;
    if (!item.opened && !is_drive_root(form) && find_short_form(form, found))
        upper_compare_form(view.short_form, found);
    if (item.opened) {
        view_add_identity(view, item.identity);
        view.own = 1;
        add_final_chain(view, item, false);
    } else {
        // A folder that does not open (missing, or refused to us) is known
        // by where the nearest folder above it that opens really lies.
        path_buffer at;
        lstrcpyA(at, form);
        while (cut_last_part(at)) {
            look_up(at, item, true);
            if (item.opened) {
                add_final_chain(view, item, true);
                break;
            }
        }
    }
    add_chain(view, form, false);
}

placement where_item_lies(const char* folder, const char* path, path_buffer& at)
{
    known_folder own;
    bool judged;
    lstrcpyA(at, path);
    if (!open_folder(folder, own, judged))
        return judged ? placement::inside : placement::outside;
    path_buffer form;
    path_compare_form(form, path);
    return item_lies_inside(own, form, at);
}

int really_lies_inside(const char* folder, const char* path)
{
    known_folder own;
    bool judged;
    if (!open_folder(folder, own, judged))
        return judged;
    path_buffer form;
    path_compare_form(form, path);
    const char* last = path_last_separator(form);
    if (!last || !has_wildcard(last))
        return lies_inside_whole(own, form);

    // A pattern takes each item of its folder that it matches.
    WIN32_FIND_DATAA found;
    search_guard search(opened_or_null(FindFirstFileA(form, &found)));
    if (!search)
        return 1;
    do {
        path_buffer match;
        lstrcpyA(match, form);
        match[path_last_separator(match) - match] = '\0';
        if (!is_dot_entry(found.cFileName) && (path_join(match, found.cFileName) != 0 || !lies_inside_whole(own, match)))
            return 0;
    } while (FindNextFileA(search.get(), &found));
    return 1;
}
