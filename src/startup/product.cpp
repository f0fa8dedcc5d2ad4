#include "startup/startup.h"

#include "osdep/guards.h"

namespace {
// The rundll32 entry form; a wrong calling convention would unbalance the stack.
using rundll_entry = void(__stdcall*)(HWND window, HINSTANCE instance, LPSTR text, int show);
} // namespace

int run_product_entry()
{
    // The bare module name: Windows adds ".dll" and searches its usual places.
    library_guard library(LoadLibraryA("QUARVO"));
    if (!library)
        return 0;
    FARPROC proc = GetProcAddress(library.get(), "Quarvo_RunDLL");
    if (proc) {
        auto run = reinterpret_cast<rundll_entry>(reinterpret_cast<void*>(proc));
        run(nullptr, nullptr, nullptr, 0);
    }
    return 0;
}
