// The walk below a listed folder: which of its items the shell may take.
// The shell's delete follows a link inside a folder, so a folder goes whole
// only where nothing below it is a link; where something is, every item
// that is no link and holds none goes on its own.
#pragma once

#include <stddef.h>

#include "osdep/osdep.h"
#include "protection/item_check.h"

enum class below { clean, holds_links, unknown };

// whole_where_clean: a folder with no reparse point below it goes whole.
// files_only: the Recycle Bin may not take the folder whole (it would
// delete it for good, following links): every file below is looked at, and
// only the files go, each on its own; the folders stay.
enum class walk_mode { whole_where_clean, files_only };

// Walks the folder at (a full path of a drive) by its names in full, on NT
// through the Unicode calls and the \\?\ form, so that a path's length is
// no limit (512 levels of folders are: a tree deeper down is not judged),
// and takes what the search reports: a reparse point is a link. With none
// below it, the folder is clean: the Recycle Bin moves it in one piece. With
// one, its items go one by one, and where Windows names what a handle really
// opened (GetFileInformationByHandleEx, Vista on) a file whose name is not
// the one it was opened by is a link too: Wine reports a link to a file as a
// plain file, and recycles or deletes its target. Only then is each file
// opened, once.
// clean: nothing below is a reparse point. holds_links: something is; every
// item below that is no link and holds none, and whose full path the shell
// can take (an ANSI path of at most 259 characters), was added to items, in
// the order found, with its identity (an item that does not open stays); a folder that cannot be searched, or whose name is not
// known, holds links as far as the walk can tell. unknown: memory ran out,
// and nothing was added.
// The judging walk asks each item on its way whether the shell could take
// it now (note_if_in_use).
// Windows 95 and Win32s have no links: clean.
below walk_below(const char* at, found_items& items, walk_mode mode = walk_mode::whole_where_clean);
