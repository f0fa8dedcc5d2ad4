// A seam in this test program's own import table: the calls that the code
// under test makes to MessageBoxA, FormatMessageA, LocalAlloc and LocalFree
// still reach Windows, and are also recorded here.
#pragma once

#include <set>
#include <vector>

#include <windows.h>

struct seen_calls {
    std::vector<UINT> box_styles;      // one per MessageBoxA call
    std::vector<DWORD> format_flags;   // one per FormatMessageA call
    std::vector<UINT> alloc_flags;     // one per LocalAlloc call
    std::set<void*> live;              // local memory handed out and not yet freed
    int foreign_frees = 0;             // LocalFree of memory not handed out here
};

// Patches the import table once, clears the record and starts recording;
// false when one of the entries is not there.
bool start_recording();
// Stops recording; the record stays readable.
void stop_recording();
const seen_calls& recorded();
