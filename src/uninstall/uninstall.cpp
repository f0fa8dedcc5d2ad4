#include "uninstall/uninstall.h"

#include <windows.h>

#include "messages/messages.h"
#include "osdep/library_call.h"
#include "osdep/osdep.h"
#include "resources/resource_ids.h"
#include "uninstall/record.h"
#include "uninstall/remove.h"
#include "uninstall/restart.h"

namespace {

constexpr UINT confirm_style = MB_YESNOCANCEL | MB_ICONQUESTION;
constexpr UINT closing_style = MB_OK | MB_ICONINFORMATION;
static_assert(confirm_style == 0x23 && closing_style == 0x40);

// In this order; the last is the program itself, which cannot go while it runs.
constexpr const char* program_files[] = {"holmex.dll", "quarvo.dll", "qvdriv.exe"};

using unregister_entry = HRESULT(__stdcall*)();

// The install folder that the uninstall acts on as a whole. No bare or
// relative name: it would name a file in whatever folder the program was
// started from. Nor a folder with a pattern or a part of dots: nothing there
// would ever be deleted, or a file of another folder would. And only a
// folder that is there, where the restart can delete the program files.
bool install_folder_usable()
{
    if (!names_one_item(install_dir) || !restart_can_reach(install_dir))
        return false;
    DWORD attributes = GetFileAttributesA(install_dir);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

int recycle_installed_file(const char* path)
{
    recycle_path(path);
    return 0;
}

int unregister_product()
{
    // The library takes the product out of Windows' list of programs: only
    // when the library itself is to go. With no record, or a folder that the
    // uninstall does not use, every file of the product would stay, with no
    // entry left to uninstall it from.
    if (!install_folder_usable())
        return 0;
    call_library_export<unregister_entry>(product_library, "DllUnregisterServer");
    return 0;
}

int schedule_program_files()
{
    if (!install_folder_usable())
        return -1;

    path_buffer path;
    bool scheduled = false;
    for (const char* name : program_files) {
        lstrcpyA(path, install_dir);
        scheduled = path_join(path, name) == 0 && delete_at_restart(path) == 0;
    }
    // The box says the file will be deleted: only when it really will.
    if (!scheduled)
        return -1;
    return res_message_box(instance_handle, nullptr, text_id_of(IDS_DELETED_AT_REBOOT),
                           text_id_of(IDS_UNINSTALL_CAPTION), closing_style, path);
}

int run_uninstall()
{
    if (res_message_box(instance_handle, nullptr, text_id_of(IDS_CONFIRM_UNINSTALL),
                        text_id_of(IDS_UNINSTALL_CAPTION), confirm_style) != IDYES)
        return 0;

    read_install_record();
    unregister_product();
    remove_installed_files(recycle_installed_file);
    schedule_program_files();
    return 0;
}
