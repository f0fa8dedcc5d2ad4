// What the shell's Recycle Bin does with what it is handed on a drive: take
// it, delete it at once, or take a folder only item by item.
#pragma once

// 1 where the Recycle Bin of the volume that holds full (a full path) is
// set to delete at once what it is handed, as Windows reads its settings:
// the NoRecycleFiles policy; on Windows 95 to XP the BitBucket key of the
// machine (NukeOnDelete, of the key itself where UseGlobalSettings is not 0
// or missing, else of the drive's own subkey); from Vista on the user's
// BitBucket\Volume\{GUID} of that volume. Such a drive counts as one
// without a Recycle Bin.
int recycle_bin_deletes_at_once(const char* full);

// 1 where the Recycle Bin takes the folder at full in one move, so that a
// link inside goes with the folder and its target stays. Windows keeps a
// Recycle Bin on each fixed drive, and what it deletes for good instead
// (an item too large for it) it deletes without following a link. Wine's
// is one trash in the user's home, which moves only what lies on its own
// file system, and otherwise deletes, following the links inside: there
// the folder must lie on the trash's file system as Wine names it (its
// volume path through Z:, the drive Wine makes of the unix root), and a
// drive letter that Wine is given as a link of its own (any but its C:
// and Z:) is a file system that the program cannot see: 0.
int recycle_bin_takes_whole(const char* full);
