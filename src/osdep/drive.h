// What Windows says of the drive that a path lies on.
#pragma once

#include <windows.h>

#include "osdep/osdep.h"

// 1 only for a full path with a drive letter whose root GetDriveTypeA calls
// a fixed drive: never for a network path (\\server\share, \\?\, \\.\), a
// remote, removable or CD-ROM drive, or a letter that names no drive.
inline int is_on_fixed_drive(const char* path)
{
    if (!is_full_path(path) || is_network_path(path))
        return 0;
    char root[] = {path[0], ':', '\\', '\0'};
    return GetDriveTypeA(root) == DRIVE_FIXED;
}
