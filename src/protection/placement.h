// Where an item named in a folder really lies: whether the shell may be
// handed it, with no link on the way and, for a folder, none below it.
#pragma once

#include "osdep/osdep.h"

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

// 1 when the shell may be handed the item at path as one piece: it lies
// inside folder (where_item_lies) and, for a folder, nothing below it is a
// link either, since the shell's delete would follow it (walk_below). A
// pattern in the last part stands for each item it matches. Also 1 for an
// item that is not there (the shell finds nothing to delete), and where the
// text rules alone decide (Windows 95).
int shell_may_take(const char* folder, const char* path);
