// A file's or folder's identity: what the file system calls it, where it
// really leads (its final path, through every link), and the run's memory of
// the folders it opened, so that none is opened twice.
#pragma once

#include "protection/protected_set.h"

// Forgets every folder opened so far: a new run of the uninstall, which
// finds the folders as they are now.
void forget_opened_folders();

// The upper-cased compare form of path.
void upper_compare_form(path_buffer& form, const char* path);

// The view of a path: its compare forms, its own identity and those of each
// folder above it along its text and along its final path. A path that does
// not open takes, besides the folders above it along its text, the nearest
// of them that opens and the folders above that one along its final path.
void make_view(path_view& view, const char* path);
