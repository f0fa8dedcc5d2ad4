// The sample product's second program library. The product would load it;
// here it only has to be a real library that the uninstall schedules for
// deletion at restart with the others.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
