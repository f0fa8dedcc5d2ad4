// What kind of drive a path lies on.
#pragma once

#include <windows.h>

#include "osdep/osdep.h"

// 1 only for a full path with a drive letter whose root Windows calls a
// fixed drive: never a network path or a device form (\\?\, \\.\), nor a
// removable, remote, CD-ROM, RAM or unknown drive. Only a fixed drive has a
// Recycle Bin, and only a fixed drive is sure to be there, and writable, when
// Windows works through what waits for its next start (restart_can_reach).
inline int is_on_fixed_drive(const char* path)
{
    if (!is_full_path(path) || is_network_or_device_path(path))
        return 0;
    return GetDriveTypeA(drive_root(path[0]).text) == DRIVE_FIXED;
}
