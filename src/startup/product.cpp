#include "startup/startup.h"

#include "osdep/library_call.h"

namespace {
// The rundll32 entry form; a wrong calling convention would unbalance the stack.
using rundll_entry = void(__stdcall*)(HWND window, HINSTANCE instance, LPSTR text, int show);
} // namespace

int run_product_entry()
{
    // The bare module name: Windows adds ".dll" and searches its usual places.
    call_library_export<rundll_entry>("QUARVO", "Quarvo_RunDLL", nullptr, nullptr, nullptr, 0);
    return 0;
}
