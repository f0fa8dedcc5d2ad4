// Ids of the program's resources, shared by qvdriv.rc and the code. Plain
// macros, since windres reads this file too.
#pragma once

// The string table.
#define IDS_CONFIRM_UNINSTALL 200 // text of the confirmation
#define IDS_UNINSTALL_CAPTION 201 // caption of both boxes
#define IDS_DELETED_AT_REBOOT 202 // text of the closing message; %1 is a path

// The icon groups: 32 x 32 alone, and 32 x 32 with 16 x 16.
#define IDI_PROGRAM 100
#define IDI_PROGRAM_WITH_SMALL 101
