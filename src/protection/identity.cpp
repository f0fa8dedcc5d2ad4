#include "protection/identity.h"

#include <string.h>
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/guards.h"
#include "osdep/osdep.h"
#include "osdep/letter_case.h"
#include "osdep/short_path.h"
#include "protection/item_check.h"
#include "protection/known_items.h"

namespace {

// Vista on: where a handle really leads, through links and drive letters.
using final_path_function = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
dll_call<final_path_function> final_path_call{kernel32_dll, "GetFinalPathNameByHandleA"};

// The folders opened in this run, with what they answered: the protected
// folders share most of their parents (C:\, the profiles), and the paths
// checked later share them too. Opening a folder is dear (Wine takes most
// of a millisecond). Grows as the run needs it.
known_item* known_items;
int known_capacity;
int known_count;

// No access asked, so that nothing is refused, and every share mode, so
// that nobody is hindered. Windows 95 opens no folder.
HANDLE open_item(const char* form)
{
    return CreateFileA(form, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Opens the item once; its final path only where asked for (a folder above
// a path needs only its identity), which costs Wine one more call.
void read_facts(known_item& item, bool with_final)
{
    item.opened = false;
    item.final_state = final_path::unknown;
    item.final_form[0] = '\0';
    file_guard handle(opened_or_null(open_item(item.form)));
    if (!handle || !read_identity(handle.get(), item.identity))
        return;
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
} // namespace

void look_up(const char* form, known_item& found, bool with_final)
{
    for (int i = 0; i < known_count; ++i)
        if (strcmp(known_items[i].form, form) == 0) {
            if (with_final && known_items[i].final_state == final_path::not_asked)
                read_facts(known_items[i], true);
            found = known_items[i];
            return;
        }
    lstrcpyA(found.form, form);
    read_facts(found, with_final);
    // Without memory to remember it, it is opened again when asked again.
    if (make_room(known_items, known_capacity, known_count))
        known_items[known_count++] = found;
}

namespace {

// The identities of form (when with_itself) and of each folder above it.
void add_chain(path_view& view, const char* form, bool with_itself)
{
    path_buffer at;
    lstrcpyA(at, form);
    known_item folder;
    for (bool more = with_itself || cut_last_part(at); more; more = cut_last_part(at)) {
        look_up(at, folder);
        if (folder.opened)
            view_add_identity(view, folder.identity);
    }
}

// The folders above where the item really lies: the folder above a link's
// target is not the folder above the link.
void add_final_chain(path_view& view, const known_item& item, bool with_itself)
{
    if (item.final_state == final_path::too_long)
        view.whole = 0;
    else if (item.final_state == final_path::known)
        add_chain(view, item.final_form, with_itself);
}

} // namespace

void forget_opened_folders()
{
    known_count = 0;
}

void upper_compare_form(path_buffer& form, const char* path)
{
    path_compare_form(form, path);
    to_upper_case(form);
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

    known_item item;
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
