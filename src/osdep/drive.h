// What kind of drive a path lies on.
#pragma once

#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/osdep.h"

using volume_path_function = BOOL(WINAPI*)(LPCSTR, LPSTR, DWORD);
// Windows 2000 on: the root of the volume that holds a path, also below a
// mount point. Looked up: Windows 95 and NT 4 have only the letter's root.
inline dll_call<volume_path_function> volume_path_call{kernel32_dll, "GetVolumePathNameA"};

// The root of the volume that holds the full path, with its separator:
// where Windows can say, the volume's own (a folder mounted below a letter
// is its own volume), else the drive letter's root. False for a path
// without a drive letter.
inline bool find_volume(const char* path, path_buffer& volume)
{
    if (!is_full_path(path) || is_network_or_device_path(path))
        return false;
    auto volume_path = volume_path_call.get();
    if (volume_path && volume_path(path, volume, sizeof volume) && begins_with_drive(volume))
        return true;
    lstrcpyA(volume, drive_root(path[0]).text);
    return true;
}

// 1 only for a full path with a drive letter on a volume that Windows calls
// a fixed drive: never a network path or a device form (\\?\, \\.\), nor a
// removable, remote, CD-ROM, RAM or unknown drive. Only a fixed drive has a
// Recycle Bin, and only a fixed drive is sure to be there, and writable, when
// Windows works through what waits for its next start (restart_can_reach).
inline int is_on_fixed_drive(const char* path)
{
    path_buffer volume;
    return find_volume(path, volume) && GetDriveTypeA(volume) == DRIVE_FIXED;
}
