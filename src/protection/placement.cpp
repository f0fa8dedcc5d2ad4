#include "protection/placement.h"

#include <string.h>
#include <windows.h>

#include "osdep/guards.h"
#include "osdep/item.h"
#include "osdep/osdep.h"
#include "osdep/windows_version.h"
#include "protection/identity.h"
#include "protection/known_items.h"
#include "protection/tree_walk.h"

namespace {

// The very folder, on its own volume: this lets an item go to the shell, so
// it takes no looser rule than that.
bool same_place(const file_identity& a, const file_identity& b)
{
    return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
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
    known_item item;
    look_up(path, item, true);
    return item.opened && item.final_state == final_path::known && same_text(item.final_form, real);
}

// Follows the item at path (a compare form inside folder's) part by part
// below the folder: at gets each part's name as the folder holds it (not a
// writing of it in 8.3 form), real where it lies by the folder's final path.
// False at a part that is a link, or whose name cannot be had; missing when
// a part is not there, which the shell finds nothing of.
bool follow_parts(const known_item& folder, const char* path, path_buffer& at, path_buffer& real,
                  DWORD& attributes, bool& missing)
{
    missing = false;
    const char* part = path + strlen(folder.form);
    for (part += *part == '\\'; *part;) {
        const char* end = part;
        while (*end && *end != '\\')
            end = next_letter(end);
        // Every part after a separator; a root ("C:\\") brings its own.
        size_t length = strlen(at);
        size_t separator = path_last_separator(at) != at + length - 1;
        if (length + separator + (end - part) >= sizeof at)
            return false;
        at[length] = '\\';
        memcpy(at + length + separator, part, end - part);
        at[length + separator + (end - part)] = '\0';
        attributes = GetFileAttributesA(at);
        missing = attributes == INVALID_FILE_ATTRIBUTES;
        if (missing)
            return true;
        WIN32_FIND_DATAA found;
        search_guard search(opened_or_null(FindFirstFileA(at, &found)));
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !search || path_join(real, found.cFileName) != 0)
            return false;
        part = *end ? end + 1 : end;
    }
    return true;
}

// Whether the identity at the place inside the folder's final path that real
// passes through is the folder's own: the folder was not replaced since it
// was first opened.
bool chain_holds_folder(const known_item& folder, const char* real)
{
    path_buffer above;
    lstrcpyA(above, real);
    bool more = true;
    while (more && strlen(above) > strlen(folder.final_form))
        more = cut_last_part(above);
    known_item found;
    look_up(above, found);
    return found.opened && same_place(found.identity, folder.identity);
}

// The item at path (a compare form inside folder's) against the folder.
placement item_lies_inside(const known_item& folder, const char* path, path_buffer& at)
{
    bool finals = folder.final_state == final_path::known;
    if (folder.final_state == final_path::too_long || !path_is_within(path, folder.form) ||
        strcmp(path, folder.form) == 0)
        return placement::outside;
    path_buffer real;
    lstrcpyA(at, folder.form);
    lstrcpyA(real, finals ? folder.final_form : folder.form);
    DWORD attributes = 0;
    bool missing;
    if (!follow_parts(folder, path, at, real, attributes, missing))
        return placement::outside;
    if (missing)
        return placement::inside;
    if (!leads_to(at, real, finals) || (finals && !chain_holds_folder(folder, real)))
        return placement::outside;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? placement::folder_inside : placement::inside;
}

// An item inside, and for a folder nothing below it a link.
bool lies_inside_whole(const known_item& folder, const char* path)
{
    path_buffer at;
    placement where = item_lies_inside(folder, path, at);
    if (where != placement::folder_inside)
        return where == placement::inside;
    found_items ignored;
    return walk_below(at, ignored) == below::clean;
}

// The folder as this run first found it; false when an item in it cannot
// be judged: on NT a folder that is there and does not open cannot be told
// from a link. Windows 95 opens no folder, and the text rules have decided;
// nothing is there in a folder that is not there.
bool open_folder(const char* folder, known_item& own, bool& judged)
{
    path_buffer folder_form;
    path_compare_form(folder_form, folder);
    look_up(folder_form, own, true);
    judged = !is_windows_nt() || GetFileAttributesA(own.form) == INVALID_FILE_ATTRIBUTES;
    return own.opened;
}

} // namespace

placement where_item_lies(const char* folder, const char* path, path_buffer& at)
{
    known_item own;
    bool judged;
    lstrcpyA(at, path);
    path_buffer form;
    path_compare_form(form, path);
    // Where no folder opens the text decides: below the folder, never the
    // folder itself (a listed "\" names it).
    if (!open_folder(folder, own, judged))
        return judged && path_is_within(form, own.form) && strcmp(form, own.form) != 0 ? placement::inside
                                                                                       : placement::outside;
    return item_lies_inside(own, form, at);
}

int shell_may_take(const char* folder, const char* path)
{
    known_item own;
    bool judged;
    if (!open_folder(folder, own, judged))
        return judged;
    path_buffer form;
    path_compare_form(form, path);
    const char* last = path_last_separator(form);
    if (!last || !has_wildcard(last))
        return lies_inside_whole(own, form);

    // A pattern takes each item of its folder that it matches.
    return for_each_match(form, [&](const char* match, const WIN32_FIND_DATAA&) {
        return match && lies_inside_whole(own, match);
    });
}
