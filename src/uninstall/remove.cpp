#include "uninstall/remove.h"

#include <string.h>
#include <windows.h>
#include <shellapi.h>

#include "osdep/osdep.h"
#include "uninstall/record.h"

namespace {
constexpr char list_separators[] = ";";
constexpr FILEOP_FLAGS recycle_flags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
static_assert(recycle_flags == 0x0054);
} // namespace

int remove_installed_files(file_action action)
{
    if (!install_record_read)
        return 0;

    // A folder that is not a full path would put every name inside the
    // current folder: no listed file is touched then, but the walk still
    // uses up the list as it always does.
    bool folder_usable = is_full_path(install_dir);
    for (char* name = strtok(install_files, list_separators); name;
         name = strtok(nullptr, list_separators)) {
        path_buffer path;
        lstrcpyA(path, install_dir);
        // A name that would not fit is skipped: a cut path names another file.
        if (folder_usable && path_join(path, name) == 0)
            action(path);
    }
    recycle_path(install_shortcut);
    return 0;
}

void recycle_path(const char* path)
{
    if (!is_full_path(path) || lstrlenA(path) >= path_size)
        return;

    // A list of one name, closed by an empty name: room for both NULs.
    char source[path_size + 1];
    lstrcpyA(source, path);
    source[lstrlenA(source) + 1] = '\0';

    SHFILEOPSTRUCTA request;
    memset(&request, 0, sizeof request);
    request.wFunc = FO_DELETE;
    request.pFrom = source;
    request.fFlags = recycle_flags;
    SHFileOperationA(&request);
}
