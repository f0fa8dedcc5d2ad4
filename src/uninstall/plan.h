// The uninstall's plan: all that it will do, worked out after the record is
// read and before anything changes. The steps carry it out and judge
// nothing again.
#pragma once

#include "osdep/osdep.h"
#include "protection/item_check.h"
#include "restart/restart.h"

// in_use: an item that the shell would be handed is held open or locked by
// another program (in_use_error says which); nothing changes either.
enum class removal { whole, refused, lacks_rights, in_use };

// In this order; the last is the program itself, which cannot go while it runs.
constexpr const char* program_files[] = {"holmex.dll", "quarvo.dll", "qvdriv.exe"};
constexpr int program_file_count = sizeof program_files / sizeof *program_files;
static_assert(program_file_count <= restart_forecast_limit);

struct uninstall_plan {
    // whole: the product goes, the steps below all run. Otherwise nothing
    // is changed, the shortcut included: a product still in Windows' list
    // with its Start Menu shortcut gone would be half removed too.
    removal verdict = removal::refused;
    // The program files' paths inside the install folder, as the closing
    // message names the last; which of them are scheduled, and how.
    path_buffer program_paths[program_file_count];
    restart_plan restart{};
    // What goes to the Recycle Bin, in order: the listed items (a pattern as
    // the items it matched; item by item where a listed folder holds a
    // link, or where the Recycle Bin may not take it whole), then the
    // shortcut; each the full form the shell is handed, with what the plan
    // saw of it, which the act looks at again.
    found_items recycled;
};

// install_dir joined with name into path; false when it does not fit.
bool program_file_path(path_buffer& path, const char* name);

// Works the plan out from the install record. whole when the record was
// read without a value that could not be read whole; the install folder is
// usable (one full path of a folder that is there, on a drive the restart
// reaches, neither a drive nor a folder that Windows or the user lives in,
// nor one holding such a folder); every program-file path fits; the deletions
// at restart can be written (plan_restart); so the protected folders were
// worked out whole, or the install folder would hold one. lacks_rights when only Windows' refusal for want of
// rights stands in the way; in_use where all else would go whole but an
// item that the shell would be handed cannot be moved now (in_use.h);
// refused for every other no.
void make_plan(uninstall_plan& plan);
