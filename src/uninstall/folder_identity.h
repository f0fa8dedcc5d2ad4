// A file's or folder's identity: what the file system calls it, where it
// really leads (its final path, through every link), and the run's memory of
// the folders it opened, so that none is opened twice.
#pragma once

#include "uninstall/protected_set.h"

// Forgets every folder opened so far: a new run of the uninstall, which
// finds the folders as they are now.
void forget_opened_folders();

// False when memory ran out for a folder to be remembered (it was opened
// again each time it was asked for).
bool opened_folders_whole();

// The upper-cased compare form of path.
void upper_compare_form(path_buffer& form, const char* path);

// The view of a path: its compare forms, its own identity and those of each
// folder above it along its text and along its final path. A path that does
// not open takes, besides the folders above it along its text, the nearest
// of them that opens and the folders above that one along its final path.
void make_view(path_view& view, const char* path);

// 1 when the item named inside folder really lies there: no part of it
// below the folder is a link (a reparse point, or a file whose final path
// leads elsewhere), its final path lies inside the folder's own and its
// identity chain holds the folder's, and, for a folder, nothing below it is a
// link either, since the shell's delete would follow it. A pattern in the
// last part stands for each item it matches. Where Windows cannot open
// folders (Windows 95), the text rules alone decide: 1.
int really_lies_inside(const char* folder, const char* name);
