// The installed files and the shortcut as the record names them, and the
// shell's door to the Recycle Bin: which names the uninstall may act on,
// and in what form the shell is handed each. What goes, and when, the plan
// decides (plan.h); the steps send it (uninstall.cpp).
#pragma once

#include "osdep/osdep.h"

// What remove_installed_files does with each listed file's full path.
using file_action = int (*)(const char* path);

// The walk over the listed names, which removes nothing itself: it calls
// action (the plan's) with the full path of every file that install_files lists,
// each inside install_dir, in order; splits the list in place. Does nothing
// unless the whole install record was read. A name with a part of only
// blanks and dots or an inexact letter is passed over, and so is one whose
// path would not fit. Returns 0.
int remove_installed_files(file_action action);

// 1 when install_shortcut may go to the Recycle Bin: the whole record was
// read, it names one item (names_one_item), a folder only inside the Start
// Menu (a program group), and it really lies in its folder, no link and
// holding none.
int shortcut_may_go();

// The form in which the file or folder at path goes to the Recycle Bin:
// its full form (GetFullPathNameA), without a separator at its end. False
// for a path that is not a full one, since the shell would take it inside
// the current folder; one on a drive without a Recycle Bin (a network path,
// a drive that is not fixed, a drive whose Recycle Bin is set to delete at
// once: recycle_bin_deletes_at_once), where the shell would delete it for
// good; and
// a drive or a folder that Windows or the user lives in, or one holding
// such a folder (holds_protected_folder).
bool recycle_form(const char* path, path_buffer& full);

// Hands the full form to the shell to go to the Recycle Bin, without
// questions or progress window; where the shell can, it is asked to ask
// before deleting anything for good.
void send_to_recycle_bin(const char* full);

// Hands the shell a list of full forms, each of an item that is there,
// each ended by its NUL and the list by an empty name, in one request, as
// send_to_recycle_bin hands one.
void send_list_to_recycle_bin(const char* names);

// recycle_form, then send_to_recycle_bin: the shell's door for one path.
void recycle_path(const char* path);
