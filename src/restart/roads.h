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

// Adds the lines for the count forms to the restart file in one edit, the
// file made when missing. Returns 0, or -1 with the file as it was (or gone
// again when this call made it).
int add_restart_entries(const char* file_name, const char* const* forms, int count);

// Whether that edit could be made, with nothing written.
restart_outlook forecast_restart_file(const char* const* forms, int count);

// Whether NT's pending list can be added to, with nothing written.
restart_outlook forecast_pending_list();

// Takes the deletions asked for the first count of paths out of the pending
// list again.
void take_out_pending(const char* const* paths, int count);
