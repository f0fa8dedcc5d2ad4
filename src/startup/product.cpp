#include "startup/startup.h"

#include "osdep/library_call.h"

namespace {
// The rundll32 entry form; a wrong calling convention would unbalance the stack.
using rundll_entry = void(__stdcall*)(HWND window, HINSTANCE instance, LPSTR text, int show);
} // namespace

int run_product_entry()
{
    call_library_export<rundll_entry>(product_library, "Quarvo_RunDLL", nullptr, nullptr, nullptr, 0);
    return 0;
}
