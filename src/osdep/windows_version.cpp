#include "osdep/windows_version.h"

#include <windows.h>

int windows_nt_tested;
int windows_nt_answer;
int windows_major_version;

int is_windows_nt()
{
    if (windows_nt_tested)
        return windows_nt_answer;
    // The highest bit is set on Windows 95 and on Win32s alike.
    DWORD version = GetVersion();
    windows_nt_answer = (version & 0x80000000u) == 0;
    windows_major_version = LOBYTE(version);
    windows_nt_tested = 1;
    return windows_nt_answer;
}
