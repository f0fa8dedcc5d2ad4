// The program's boxes shown in the test's own thread: the texts come from
// the built program's string table, and Wine does not wait for a window
// manager to withdraw each box that a box hook closes.
#pragma once

#include <windows.h>

#include "messages/messages.h"
#include "support/app_defaults.h"
#include "support/spawn.h"

// For a test suite's set-up: the instance handle is the built program's,
// loaded as data.
inline void show_program_boxes_here()
{
    instance_handle = LoadLibraryExA(built_program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    set_app_unmanaged(this_program());
}

// For its tear-down: what show_program_boxes_here took, given back.
inline void stop_program_boxes_here()
{
    FreeLibrary(instance_handle);
    instance_handle = nullptr;
    remove_app_defaults(this_program());
}
