// The two roads of the deletion at restart, as restart.cpp takes them:
// Windows 95's restart file (wininit.cpp) and NT's pending list
// (pending_list.cpp).
#pragma once

#include <windows.h>

#include "osdep/osdep.h"
#include "restart/restart.h"

inline restart_outlook refusal_of(DWORD error)
{
    return error == ERROR_ACCESS_DENIED ? restart_outlook::denied : restart_outlook::refused;
}

// The restart file's name in the Windows folder; false when there is none
// that fits.
bool find_restart_file(path_buffer& file_name);

// Adds the lines for the count forms to the restart file in one edit that a
// stop at any byte leaves as the old file or the new one, the file made
// when missing. Returns 0, or -1 with the file as it was (or gone again when
// this call made it).
int add_restart_entries(const char* file_name, const char* const* forms, int count);

// Takes the last such edit of this run back, where the file still holds it
// as written; false otherwise.
bool take_back_restart_entries(const char* file_name);

// Whether that edit could be made, with nothing written.
restart_outlook forecast_restart_file(const char* const* forms, int count);

// Whether NT's pending list can be added to, with nothing written: one that
// is not a list of pairs of names as Windows writes it cannot.
restart_outlook forecast_pending_list();

// Adds the deletions of the count paths to the pending list in one write of
// the whole value. Returns ERROR_SUCCESS, or Windows' error.
DWORD add_pending_deletions(const char* const* paths, int count);

// Takes the deletions of the last add_pending_deletions out of the pending
// list again, in one write; false when that did not happen.
bool take_out_pending_deletions();
