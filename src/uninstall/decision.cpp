#include "uninstall/decision.h"

#include <windows.h>

#include "osdep/item.h"
#include "uninstall/lived_in.h"
#include "uninstall/record.h"
#include "uninstall/restart.h"

int product_removable;

namespace {

static_assert(program_file_count <= restart_forecast_limit);

// The install folder that the uninstall acts on as a whole. No bare or
// relative name: it would name a file in whatever folder the program was
// started from. Nor a folder with a pattern or a part of dots: nothing there
// would ever be deleted, or a file of another folder would. And only a
// folder that is there, where the restart can delete the program files.
bool install_folder_usable()
{
    return names_one_item(install_dir) && restart_can_reach(install_dir) && is_folder(install_dir);
}

removal decide()
{
    if (!install_folder_usable())
        return removal::refused;
    path_buffer paths[program_file_count];
    const char* named[program_file_count];
    for (int i = 0; i < program_file_count; ++i) {
        if (!program_file_path(paths[i], program_files[i]))
            return removal::refused;
        named[i] = paths[i];
    }
    restart_outlook outlook = forecast_restart(named, program_file_count);
    if (outlook != restart_outlook::writable)
        return outlook == restart_outlook::denied ? removal::lacks_rights : removal::refused;
    // A set that is not whole refuses every recycling: the listed files
    // would stay while the product leaves Windows' list.
    return protected_folders_whole() ? removal::whole : removal::refused;
}

} // namespace

bool program_file_path(path_buffer& path, const char* name)
{
    lstrcpyA(path, install_dir);
    return path_join(path, name) == 0;
}

removal decide_removal()
{
    removal answer = decide();
    product_removable = answer == removal::whole;
    return answer;
}
