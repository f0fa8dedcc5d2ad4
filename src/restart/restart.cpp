#include "restart/restart.h"

#include <string.h>
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/drive.h"
#include "osdep/guards.h"
#include "osdep/item.h"
#include "osdep/letter_case.h"
#include "osdep/osdep.h"
#include "osdep/short_path.h"
#include "osdep/windows_version.h"
#include "restart/restart_file.h"
#include "restart/roads.h"

namespace {

// QueryDosDeviceA: Win32s's kernel32 lacks it.
using dos_device_function = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
dll_call<dos_device_function> dos_device_call{kernel32_dll, "QueryDosDeviceA"};

// On Windows NT, whether the path's drive letter is one that Windows gives
// to a device (\Device\HarddiskVolume1), which exists when the pending list
// is worked through at boot. A letter substituted for a folder (its answer
// is \??\C:\Folder), or one that the call does not know, is made in the
// user's session, after the restart's deletions or never.
bool letter_names_a_device(const char* path)
{
    auto dos_device = dos_device_call.get();
    char letter[] = {path[0], ':', '\0'};
    // A device's name fits; an answer too long for the buffer fails.
    char target[path_size];
    constexpr char device_prefix[] = "\\Device\\";
    return dos_device && dos_device(letter, target, sizeof target) &&
           begins_with_letters(target, device_prefix);
}

// Only a file that is there, where the restart can reach it, is scheduled,
// looked at just before: Windows takes a path that names nothing, or a
// folder, and deletes nothing at the restart, and the user would be told
// that it will.
bool is_file_restart_reaches(const char* path)
{
    return restart_can_reach(path) && is_file(path);
}

// Windows 95 works through the restart file before its long names are
// loaded, and passes over a line that holds one: the line takes the path's
// 8.3 form. A path with no 8.3 form (a missing file) cannot be scheduled.
// The 8.3 form keeps the writing of the path it is given, '/' and doubled
// separators included, which Windows 95 reads as no file: it is taken from
// the full form of the path, and a form that is still no 8.3 path is not
// written at all.
enum class form_found { found, not_a_file, no_dos_form };

form_found find_restart_form(const char* path, path_buffer& form)
{
    path_buffer full;
    if (!find_full_form(path, full) || !is_file_restart_reaches(full))
        return form_found::not_a_file;
    return find_short_form(full, form) && is_dos_path(form) ? form_found::found : form_found::no_dos_form;
}

int schedule_in_restart_file(const char* path)
{
    path_buffer form, file_name;
    if (find_restart_form(path, form) != form_found::found || !find_restart_file(file_name))
        return -1;
    const char* forms[] = {form};
    return add_restart_entries(file_name, forms, 1);
}

// The plan's lines as the restart file's edit takes them.
void plan_forms(const restart_plan& plan, const char* (&forms)[restart_forecast_limit])
{
    for (int i = 0; i < plan.count; ++i)
        forms[i] = plan.forms[i];
}

} // namespace

int restart_can_reach(const char* path)
{
    // Windows carries out what is scheduled before its network is up, NT and
    // Windows 95 alike; a CD cannot be written, and a removable disk may be
    // gone by then.
    if (!is_on_fixed_drive(path))
        return 0;
    return !is_windows_nt() || letter_names_a_device(path);
}

int delete_at_restart(const char* path)
{
    if (!path_fits(path))
        return -1;
    if (!is_windows_nt())
        return schedule_in_restart_file(path);
    if (!is_file_restart_reaches(path))
        return -1;
    return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 0 : -1;
}

restart_outlook plan_restart(const char* const* paths, int count, restart_plan& plan)
{
    plan.count = 0;
    for (int i = 0; i < count; ++i)
        if (!path_fits(paths[i]))
            return restart_outlook::refused;
    // Only the files that are there: what is missing is not scheduled, and
    // not promised.
    bool nt = is_windows_nt();
    for (int i = 0; i < count && plan.count < restart_forecast_limit; ++i) {
        form_found form = nt ? (is_file_restart_reaches(paths[i]) ? form_found::found : form_found::not_a_file)
                             : find_restart_form(paths[i], plan.forms[plan.count]);
        if (form == form_found::no_dos_form)
            return restart_outlook::refused;
        if (form == form_found::found)
            plan.paths[plan.count++] = paths[i];
    }
    if (nt)
        return forecast_pending_list();
    const char* forms[restart_forecast_limit];
    plan_forms(plan, forms);
    return forecast_restart_file(forms, plan.count);
}

unsigned long schedule_restart_plan(const restart_plan& plan)
{
    if (!plan.count)
        return 0;
    if (is_windows_nt())
        return add_pending_deletions(plan.paths, plan.count);
    path_buffer file_name;
    const char* forms[restart_forecast_limit];
    plan_forms(plan, forms);
    return find_restart_file(file_name) && add_restart_entries(file_name, forms, plan.count) == 0
               ? 0
               : ERROR_WRITE_FAULT;
}

int unschedule_restart_plan(const restart_plan& plan)
{
    if (!plan.count)
        return 0;
    if (is_windows_nt())
        return take_out_pending_deletions() ? 0 : -1;
    path_buffer file_name;
    return find_restart_file(file_name) && take_back_restart_entries(file_name) ? 0 : -1;
}
