#include "protection/protected_set.h"

#include <string.h>

namespace {

constexpr char long_prefix[] = "\\\\?\\";
constexpr char network_prefix[] = "\\\\?\\UNC\\";

// Whether two identities may be one folder: the same file index on the same
// volume, or the same file index and the same time made on two volumes. Wine
// gives a folder the serial of the drive letter that it is reached through,
// so a folder bound into drive C shows another serial than through Z:. On
// Windows an index is a volume's own, and two folders of the same index and
// the same time made (to a ten-millionth of a second) on two volumes are all
// but never two folders; if they are, a path is only protected the more.
// The time last written is left out: it changes with what a folder holds,
// and a change during the run would undo the match. (Wine gives that time
// as the time made: there the match holds while the folder does not change
// between the set's making and the path's first opening in the run.)
bool same(const file_identity& a, const file_identity& b)
{
    return a.index_high == b.index_high && a.index_low == b.index_low &&
           (a.volume == b.volume || (a.created_high == b.created_high && a.created_low == b.created_low));
}

// Every recorded fact alike: what a chain or a set need hold only once. A
// second identity that is only the same folder is kept too, since each may
// be the same folder as some path that the other is not.
bool identical(const file_identity& a, const file_identity& b)
{
    return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low &&
           a.created_high == b.created_high && a.created_low == b.created_low;
}

bool chain_has(const path_view& view, const file_identity& identity, bool exactly = false)
{
    for (int i = 0; i < view.chain_count; ++i)
        if (exactly ? identical(view.chain[i], identity) : same(view.chain[i], identity))
            return true;
    return false;
}

// Whether inner is outer or lies below it, by either text or identity.
bool within(const path_view& inner, const path_view& outer)
{
    return path_is_within(inner.long_form, outer.long_form) ||
           path_is_within(inner.short_form, outer.short_form) ||
           (outer.own && chain_has(inner, outer.chain[0]));
}

} // namespace

void view_clear_chain(path_view& view)
{
    view.chain_count = 0;
    view.own = 0;
    view.whole = 1;
    view.start_menu = 0;
}

bool view_add_identity(path_view& view, const file_identity& identity)
{
    if (chain_has(view, identity, true))
        return true;
    if (view.chain_count == identity_chain_size) {
        view.whole = 0;
        return false;
    }
    view.chain[view.chain_count++] = identity;
    return true;
}

bool set_add_folder(folder_set& set, const path_view& folder)
{
    for (int i = 0; i < set.count; ++i) {
        path_view& known = set.folders[i];
        if (strcmp(known.long_form, folder.long_form) == 0 && strcmp(known.short_form, folder.short_form) == 0 &&
            known.own == folder.own && (!folder.own || identical(known.chain[0], folder.chain[0]))) {
            known.start_menu |= folder.start_menu;
            return true;
        }
    }
    if (set.count == set.capacity)
        return false;
    set.folders[set.count++] = folder;
    return true;
}

int set_standing(const folder_set& set, const path_view& path, standing asked, bool start_menus_only)
{
    for (int i = 0; i < set.count; ++i) {
        const path_view& folder = set.folders[i];
        if (start_menus_only && !folder.start_menu)
            continue;
        bool held = within(folder, path), inside = within(path, folder);
        bool stands = asked == standing::holds ? held : inside && !held;
        if (stands)
            return 1;
    }
    return 0;
}

bool cut_last_part(path_buffer& form)
{
    if (is_drive_root(form))
        return false;
    const char* last = path_last_separator(form);
    // The separators that begin a network path are not a part's.
    if (!last || last < form + 2)
        return false;
    // What is left of "C:\a" is the root, "C:\", with its separator.
    form[last - form + (last == form + 2 && begins_with_drive(form))] = '\0';
    return true;
}

void plain_final_path(path_buffer& path, const char* final_path)
{
    size_t length = strlen(final_path);
    auto begins = [&](const char* prefix, size_t size) { return length >= size && memcmp(final_path, prefix, size) == 0; };
    // What fits is the ordinary path, without the prefix it loses.
    const char* kept = final_path;
    const char* start = "";
    if (begins(network_prefix, sizeof network_prefix - 1)) {
        kept += sizeof network_prefix - 1;
        start = "\\\\";
    } else if (begins(long_prefix, sizeof long_prefix - 1)) {
        kept += sizeof long_prefix - 1;
    }
    if (strlen(start) + strlen(kept) >= sizeof path) {
        path[0] = '\0';
        return;
    }
    strcpy(path, start);
    strcat(path, kept);
}
