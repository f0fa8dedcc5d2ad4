// Deletion of a file at the next start of Windows.
#pragma once

// 1 when the path lies where Windows' restart reaches it: on a fixed drive
// (GetDriveTypeA), and on NT on a drive letter that Windows maps to a device
// (QueryDosDeviceA), not one substituted for a folder. A network path, a
// remote, removable or CD-ROM drive, and a path without a drive letter give
// 0.
int restart_can_reach(const char* path);

// Schedules the file at path (at most 259 characters) for deletion at the
// next start of Windows: on NT with MoveFileExA, the path as it is;
// elsewhere with a line "NUL=path" in the section [Rename] of WININIT.INI in
// the Windows folder, the path in its 8.3 form, which Windows 95 needs there.
// Returns 0 when the deletion was scheduled, and -1 when it was not, so that
// the user is not told that the file will go: a path that names no file (or
// a folder), one that the restart does not reach (restart_can_reach), one
// with no 8.3 form on Windows 95, or a restart file that could not be
// written (it then holds what it held before).
int delete_at_restart(const char* path);

#include <windows.h>

#include "osdep/osdep.h"

// What the deletions at restart can be counted on for, asked before the
// uninstall changes anything.
enum class restart_outlook { writable, refused, denied };

// The most paths that plan_restart takes.
constexpr int restart_forecast_limit = 3;

// The deletions at restart that the uninstall will ask for.
struct restart_plan {
    const char* paths[restart_forecast_limit]; // the files that are there, where the restart reaches them
    path_buffer forms[restart_forecast_limit]; // their lines' 8.3 forms, off NT
    int count;
};

// Works out which of the paths (at most restart_forecast_limit) can be
// scheduled, by delete_at_restart's own rules, with nothing changed: a path
// that names no file where the restart reaches it (restart_can_reach) is
// left out, since it would not be scheduled, nor promised. Whether they can
// be written: on NT the Session Manager key must open with KEY_SET_VALUE
// and hold no PendingFileRenameOperations that is not a list of names
// (REG_MULTI_SZ), which is all that Windows adds to; elsewhere the restart
// file, where it is there, must open under the same wait, be read whole (not
// in UTF-16, not over its limit) and take the lines of every such file, in
// its 8.3 form, which each must have. Returns denied where Windows refused
// for want of rights (ERROR_ACCESS_DENIED), refused for every other no.
restart_outlook plan_restart(const char* const* paths, int count, restart_plan& plan);

// Schedules every file of the plan, or none, in one write that lands whole
// or not at all, also when the run is stopped in the middle of it: on NT
// the whole new PendingFileRenameOperations value, written once, with the
// entries of other programs as they stood; elsewhere one edit of the
// restart file, which reads as the old file or the new one at any byte of
// it. Returns 0, or Windows' error (ERROR_ACCESS_DENIED for want of rights).
unsigned long schedule_restart_plan(const restart_plan& plan);

// Takes back what schedule_restart_plan wrote last in this run, in one write
// on NT and in the reverse steps of the edit elsewhere, everything else
// kept. Returns 0, or -1 when it was not there as written any more.
int unschedule_restart_plan(const restart_plan& plan);

// Opens the Session Manager key, where NT keeps its pending list, as the
// scheduling writes it (KEY_QUERY_VALUE and KEY_SET_VALUE): Windows refuses
// it, with ERROR_ACCESS_DENIED, to a user who may not schedule. Returns the
// registry's answer.
LONG open_session_manager(HKEY& opened);
