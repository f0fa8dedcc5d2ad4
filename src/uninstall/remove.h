// Removal of the installed files and the shortcut to the Recycle Bin.
#pragma once

// What remove_installed_files does with each listed file's full path.
using file_action = int (*)(const char* path);

// Calls action with the full path of every file that install_files lists,
// each inside install_dir, then sends install_shortcut to the Recycle Bin.
// Does nothing unless the whole install record was read, and uses no listed
// file unless the product is removed whole (product_removable). A shortcut
// that does not name one item (names_one_item) is not used, a name with a
// part of only blanks and dots or an inexact letter is passed over, and a
// shortcut that is a folder is used only inside the Start Menu. Returns 0.
int remove_installed_files(file_action action);

// Sends the file or folder at path to the Recycle Bin, without questions or
// progress window, in its full form (GetFullPathNameA) and without a
// separator at its end. A path that is not a full one is refused, since the
// shell would take it inside the current folder, and so is one on a drive
// without a Recycle Bin (a network path, a drive that is not fixed), where
// the shell would delete it for good, and a drive or a folder that Windows
// or the user lives in, or one holding such a folder (holds_lived_in_folder).
// Where the shell can, it is asked to ask before deleting anything for good.
void recycle_path(const char* path);
