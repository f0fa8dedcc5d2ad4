#include "uninstall/plan.h"

#include <string.h>
#include <windows.h>

#include "osdep/guards.h"
#include "osdep/item.h"
#include "protection/in_use.h"
#include "protection/placement.h"
#include "protection/protected_folders.h"
#include "protection/tree_walk.h"
#include "uninstall/recycle_bin.h"
#include "uninstall/record.h"
#include "uninstall/remove.h"

namespace {

// The plan that the walk over the list adds to, and whether memory ran out
// on the way: a plan that is not whole removes nothing.
uninstall_plan* planning;
bool planned_whole;

// The install folder that the uninstall acts on as a whole. No bare or
// relative name: it would name a file in whatever folder the program was
// started from. Nor a folder with a pattern or a part of dots: nothing there
// would ever be deleted, or a file of another folder would. Only a folder
// that is there, where the restart can delete the program files. And no
// drive, nor a folder that Windows or the user lives in: the listed names
// would be the user's own files. A protected set that is not whole counts
// every folder as holding a protected one: then no folder is usable, and the
// listed files do not stay while the product leaves Windows' list.
bool install_folder_usable()
{
    return names_one_item(install_dir) && restart_can_reach(install_dir) && is_folder(install_dir) &&
           !recycle_bin_deletes_at_once(install_dir) && !holds_protected_folder(install_dir);
}

removal decide(uninstall_plan& plan)
{
    if (install_record_unreadable || !install_folder_usable())
        return removal::refused;
    const char* named[program_file_count];
    for (int i = 0; i < program_file_count; ++i) {
        if (!program_file_path(plan.program_paths[i], program_files[i]))
            return removal::refused;
        named[i] = plan.program_paths[i];
    }
    restart_outlook outlook = plan_restart(named, program_file_count, plan.restart);
    if (outlook == restart_outlook::writable)
        return removal::whole;
    return outlook == restart_outlook::denied ? removal::lacks_rights : removal::refused;
}

// The item as the plan sees it now, which the act looks at again; a link
// (a reparse point) is not added.
void add_recycled(const char* path)
{
    path_buffer full;
    item_facts seen;
    if (!recycle_form(path, full))
        return;
    note_if_in_use(full);
    if (read_item_facts(full, seen) && !planning->recycled.add(full, seen))
        planned_whole = false;
}

// What a walk below the listed folder added: kept in place where it may go,
// dropped where not. The folder itself goes through the shell's door; what
// the door asks holds then for each item below it (the same fixed drive,
// and no item is or holds a protected folder, as the install folder that
// holds them all holds none). Only each item's own writing is asked: its
// full form, which the walk's names (Unicode names made ANSI) must already
// be.
void check_walked_items(int mark, const char* listed)
{
    found_items& list = planning->recycled;
    path_buffer full;
    if (!recycle_form(listed, full)) {
        list.cut_back(mark);
        return;
    }
    int kept = mark;
    size_t end = mark < list.count ? list.facts[mark].at : list.texts.size;
    for (int i = mark; i < list.count; ++i) {
        const char* item = list.text(i);
        size_t length = strlen(item) + 1;
        if (find_full_form(item, full) && strcmp(full, item) == 0) {
            memmove(list.texts.texts + end, item, length);
            list.facts[kept] = list.facts[i];
            list.facts[kept++].at = end;
            end += length;
        }
    }
    list.count = kept;
    list.texts.cut_back(end);
}

int plan_listed_item(const char* path);

// A pattern as the plan finds it: each item it matches, judged as a listed
// item, so that the shell never expands it again at the act, when the plan
// can no longer see what it takes. Nothing where its folder is or holds a
// folder that Windows or the user lives in; a match whose ANSI name is no
// exact one (a '?' for a letter outside the code page) stays.
void plan_pattern(const char* path)
{
    path_buffer full;
    if (!recycle_form(path, full))
        return;
    for_each_match(path, [](const char* match, const WIN32_FIND_DATAA& found) {
        if (match && !has_wildcard(found.cFileName))
            plan_listed_item(match);
        return true;
    });
}

// A listed item's fate. A pattern stands for each item it matches. A
// folder that holds a link stays, with the links and the folders on the way
// to them; everything else in it goes, item by item. So does a folder that
// the Recycle Bin may not take whole, where only its files go.
int plan_listed_item(const char* path)
{
    const char* last = path_last_separator(path);
    if (last && has_wildcard(last)) {
        plan_pattern(path);
        return 0;
    }
    path_buffer at;
    placement where = where_item_lies(install_dir, path, at);
    if (where == placement::inside) {
        add_recycled(path);
    } else if (where == placement::folder_inside) {
        int mark = planning->recycled.count;
        walk_mode mode = recycle_bin_takes_whole(at) ? walk_mode::whole_where_clean : walk_mode::files_only;
        switch (walk_below(at, planning->recycled, mode)) {
        case below::clean:
            add_recycled(path);
            break;
        case below::holds_links:
            check_walked_items(mark, path);
            break;
        case below::unknown:
            planned_whole = false;
            break;
        }
    }
    return 0;
}

} // namespace

bool program_file_path(path_buffer& path, const char* name)
{
    lstrcpyA(path, install_dir);
    return path_join(path, name) == 0;
}

void make_plan(uninstall_plan& plan)
{
    plan.verdict = decide(plan);
    if (plan.verdict != removal::whole)
        return;
    planning = &plan;
    planned_whole = true;
    in_use_error = 0;
    remove_installed_files(plan_listed_item);
    if (shortcut_may_go())
        add_recycled(install_shortcut);
    planning = nullptr;
    if (!planned_whole)
        plan.verdict = removal::refused;
    else if (in_use_error)
        plan.verdict = removal::in_use;
}
