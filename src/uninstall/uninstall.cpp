#include "uninstall/uninstall.h"

#include <windows.h>

#include "messages/messages.h"
#include "osdep/guards.h"
#include "osdep/library_call.h"
#include "osdep/osdep.h"
#include "resources/resource_ids.h"
#include "uninstall/decision.h"
#include "uninstall/elevation.h"
#include "uninstall/record.h"
#include "uninstall/remove.h"
#include "uninstall/restart.h"

namespace {

constexpr UINT confirm_style = MB_YESNOCANCEL | MB_ICONQUESTION;
constexpr UINT closing_style = MB_OK | MB_ICONINFORMATION;
constexpr UINT rights_style = MB_OK | MB_ICONSTOP;
static_assert(confirm_style == 0x23 && closing_style == 0x40);

using unregister_entry = HRESULT(__stdcall*)();

// Windows' restart, like its own delete, leaves a read-only file where it
// is (files copied from a CD keep the attribute). False when the attribute
// stays.
bool clear_read_only(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return true;
    return SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

// Windows' own words for the refusal, in its language, under the
// uninstall's caption: nothing of the product was touched.
void show_rights_box()
{
    char* text = nullptr;
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                        nullptr, ERROR_ACCESS_DENIED, 0, reinterpret_cast<char*>(&text), 0, nullptr))
        return;
    local_guard release(text);
    res_message_box(instance_handle, nullptr, text, text_id_of(IDS_UNINSTALL_CAPTION), rights_style);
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
    // when the product is to go whole. With no record, or a product that
    // the uninstall cannot remove, every file of it would stay, with no
    // entry left to uninstall it from.
    if (!product_removable)
        return 0;
    call_library_export<unregister_entry>(product_library, "DllUnregisterServer");
    return 0;
}

int schedule_program_files()
{
    if (!product_removable)
        return -1;

    path_buffer path;
    bool scheduled = false;
    for (const char* name : program_files)
        scheduled = program_file_path(path, name) && clear_read_only(path) && delete_at_restart(path) == 0;
    // The box says the file will be deleted: only when it really will.
    if (!scheduled)
        return -1;
    return res_message_box(instance_handle, nullptr, text_id_of(IDS_DELETED_AT_REBOOT),
                           text_id_of(IDS_UNINSTALL_CAPTION), closing_style, path);
}

int run_uninstall()
{
    // Before anything is read or asked: the elevated run asks and does it.
    if (run_elevated_if_due())
        return 0;
    if (res_message_box(instance_handle, nullptr, text_id_of(IDS_CONFIRM_UNINSTALL),
                        text_id_of(IDS_UNINSTALL_CAPTION), confirm_style) != IDYES)
        return 0;

    read_install_record();
    removal decided = decide_removal();
    unregister_product();
    remove_installed_files(recycle_installed_file);
    schedule_program_files();
    if (decided == removal::lacks_rights)
        show_rights_box();
    return 0;
}
