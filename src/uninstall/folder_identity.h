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

// Where an item stands to the folder it is named in.
enum class placement {
    outside,       // a part of it below the folder is a link, or it leads elsewhere
    inside,        // a file, or nothing, that really lies there
    folder_inside, // a folder that really lies there; what lies below it is not judged
};

// Where the item at path (a full path that names it inside folder) really
// lies: no part of it below the folder is a link (a reparse point, or an
// item whose final path leads elsewhere), its final path lies inside the
// folder's own and its identity chain holds the folder's. at gets the item's
// path with its parts as the folder holds them, where a walk below it
// starts. Where Windows cannot open folders (Windows 95), the text rules
// alone decide: inside.
placement where_item_lies(const char* folder, const char* path, path_buffer& at);

// 1 when the item at path lies inside folder (where_item_lies) and, for a
// folder, nothing below it is a link either, since the shell's delete would
// follow it (walk_below). A pattern in the last part stands for each item it
// matches.
int really_lies_inside(const char* folder, const char* path);
