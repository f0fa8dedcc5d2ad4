// One call into a library loaded for that call alone.
#pragma once

#include <windows.h>

#include "osdep/guards.h"

// The product library's module name, without folder or extension: Windows
// adds ".dll" and searches the program's own folder and the system folders
// (restrict_library_search), or its older search order where it lacks the
// call for that.
constexpr char product_library[] = "QUARVO";

// Loads the library by its module name, calls its export `name` with args
// where it has one, and frees it again, whether or not the export was there.
// A missing library or export is not an error; the export's result is not
// read.
template <class Function, class... Args>
void call_library_export(const char* module, const char* name, Args... args)
{
    library_guard library(LoadLibraryA(module));
    if (!library)
        return;
    if (FARPROC proc = GetProcAddress(library.get(), name))
        reinterpret_cast<Function>(reinterpret_cast<void*>(proc))(args...);
}
