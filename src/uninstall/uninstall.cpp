#include "uninstall/uninstall.h"

#include <string.h>
#include <windows.h>

#include "messages/messages.h"
#include "osdep/guards.h"
#include "osdep/library_call.h"
#include "osdep/osdep.h"
#include "protection/in_use.h"
#include "resources/resource_ids.h"
#include "uninstall/elevation.h"
#include "uninstall/plan.h"
#include "uninstall/record.h"
#include "uninstall/remove.h"
#include "restart/restart.h"

namespace {

constexpr UINT confirm_style = MB_YESNOCANCEL | MB_ICONQUESTION;
constexpr UINT closing_style = MB_OK | MB_ICONINFORMATION;
constexpr UINT refusal_style = MB_OK | MB_ICONSTOP;
static_assert(confirm_style == 0x23 && closing_style == 0x40);

using unregister_entry = HRESULT(__stdcall*)();

// Windows' restart, like its own delete, leaves a read-only file where it
// is (files copied from a CD keep the attribute): the attribute goes once
// the files are scheduled, and comes back when that cannot be done whole.
bool is_read_only(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

void give_back_read_only(const restart_plan& restart, const DWORD* attributes, int count)
{
    for (int i = 0; i < count; ++i)
        if (is_read_only(attributes[i]))
            SetFileAttributesA(restart.paths[i], attributes[i]);
}

// Clears the attribute of each file of the plan, keeping what each had;
// false when one stays, with the others given back theirs.
bool clear_read_only(const restart_plan& restart, DWORD* attributes)
{
    for (int i = 0; i < restart.count; ++i) {
        attributes[i] = GetFileAttributesA(restart.paths[i]);
        if (is_read_only(attributes[i]) &&
            !SetFileAttributesA(restart.paths[i], attributes[i] & ~FILE_ATTRIBUTE_READONLY)) {
            give_back_read_only(restart, attributes, i);
            return false;
        }
    }
    return true;
}

// Windows' own words for the error that stood in the way, in its
// language, under the uninstall's caption: nothing of the product was
// touched.
void show_refusal_box(DWORD error)
{
    char* text = nullptr;
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr))
        return;
    local_guard release(text);
    res_show_text(instance_handle, nullptr, text, text_id_of(IDS_UNINSTALL_CAPTION), refusal_style);
}

} // namespace

int unregister_product()
{
    call_library_export<unregister_entry>(product_library, "DllUnregisterServer");
    return 0;
}

// The files are scheduled first, in one write, and only then lose the
// attribute, qvdriv.exe last: a stop between leaves them scheduled with
// the attributes they had, never an attribute cleared for a file that is
// not scheduled. Where one keeps it, every attribute is given back and the
// scheduling is taken back.
int schedule_program_files(const uninstall_plan& plan)
{
    auto error = static_cast<int>(schedule_restart_plan(plan.restart));
    if (error)
        return error;
    DWORD attributes[restart_forecast_limit];
    if (clear_read_only(plan.restart, attributes))
        return 0;
    unschedule_restart_plan(plan.restart);
    return ERROR_WRITE_PROTECT;
}

namespace {

// The items of a listed folder that goes item by item, for the shell in one
// request: a call costs the shell as much as many of its items. Bounded, so
// that the items looked at last wait little for the shell's move, and the
// shell is not handed more than its older versions take at once.
constexpr size_t list_room = 16384;

struct shell_list {
    char* names = static_cast<char*>(LocalAlloc(LMEM_FIXED, list_room));
    size_t size = 0;

    ~shell_list()
    {
        send();
        if (names)
            LocalFree(names);
    }
    void send()
    {
        if (!size)
            return;
        names[size] = '\0';
        send_list_to_recycle_bin(names);
        size = 0;
    }
    void add(const char* full)
    {
        size_t length = strlen(full) + 1;
        if (!names) {
            send_to_recycle_bin(full);
            return;
        }
        if (size + length + 1 > list_room)
            send();
        memcpy(names + size, full, length);
        size += length;
    }
};

} // namespace

void recycle_planned_items(const uninstall_plan& plan)
{
    // Each item looked at again right before the shell gets it: what changed
    // since the plan stays.
    item_checker checker;
    shell_list list;
    const found_items& items = plan.recycled;
    for (int i = 0; i < items.count; ++i) {
        const char* item = items.text(i);
        if (!checker.as_planned(item, items.facts[i]))
            continue;
        if (items.facts[i].walked) {
            list.add(item);
        } else {
            list.send();
            send_to_recycle_bin(item);
        }
    }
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
    uninstall_plan plan;
    make_plan(plan);
    // What can fail goes first, written whole or not at all: the deletions
    // at restart. Then the library's unregistration, while every
    // file of the product is still where it has always found them, which
    // takes the product out of Windows' list; then the Recycle Bin. Stopped
    // at any moment, the product is untouched, or scheduled and still
    // listed, or scheduled and out of the list with some listed items and
    // the shortcut, which goes last, left.
    int scheduled = plan.verdict == removal::whole ? schedule_program_files(plan) : 0;
    if (plan.verdict == removal::lacks_rights || scheduled == ERROR_ACCESS_DENIED)
        show_refusal_box(ERROR_ACCESS_DENIED);
    else if (plan.verdict == removal::in_use)
        show_refusal_box(in_use_error);
    if (plan.verdict != removal::whole || scheduled != 0)
        return 0;
    unregister_product();
    recycle_planned_items(plan);
    // The box says the program will be deleted: only when it really will.
    const restart_plan& restart = plan.restart;
    if (restart.count && restart.paths[restart.count - 1] == plan.program_paths[program_file_count - 1])
        res_message_box(instance_handle, nullptr, text_id_of(IDS_DELETED_AT_REBOOT),
                        text_id_of(IDS_UNINSTALL_CAPTION), closing_style, plan.program_paths[program_file_count - 1]);
    return 0;
}
