// The folders that no uninstall may hand to the shell whole, and how a path
// stands to them: by text (long and 8.3 compare forms) and, where Windows
// can open folders, by what the file system calls each folder, so that a
// link, a junction, a second drive letter or another writing of the same
// folder is known for what it is. Plain texts and numbers: no Windows call.
#pragma once

#include "osdep/osdep.h"

// What the file system calls one file or folder, whatever path reaches it:
// the volume's serial number, the file index on that volume and the time it
// was made.
struct file_identity {
    unsigned long volume;
    unsigned long index_high;
    unsigned long index_low;
    unsigned long created_high;
    unsigned long created_low;
};

// Identities of a path and of the folders that hold it, through its own
// text and through where its links lead: room for the path itself and for
// every folder above it along both, each text of at most 259 characters and
// so of at most 129 folders.
constexpr int identity_chain_size = 1 + 2 * (path_size / 2);

// One path as it is compared: its compare forms in upper case (either may be
// empty) and its chain of identities. When own is 1, chain[0] is the path's
// own identity; when the path could not be opened (Windows 95, a missing
// path) own is 0 and the chain holds its parents' identities only. whole is
// 0 when the chain is not all that the path is: it ran out of room, or a
// final path did not fit. Such a path counts as holding a protected folder.
// In the protected set, start_menu is 1 for a Start Menu, where program
// groups lie.
struct path_view {
    path_buffer long_form;
    path_buffer short_form;
    file_identity chain[identity_chain_size];
    int chain_count;
    int own;
    int whole;
    int start_menu;
};

// Clears a view's identities and its mark; the view is whole again.
void view_clear_chain(path_view& view);

// Adds an identity to the view's chain unless it holds it already; false,
// and the view no longer whole, when the chain is full.
bool view_add_identity(path_view& view, const file_identity& identity);

// A set of folders that a run works out once.
struct folder_set {
    path_view* folders;
    int capacity;
    int count;
};

// Adds a copy of the folder's view, unless a folder of the same texts and
// identity is there already, which then takes the folder's mark too. False
// when the set is full.
bool set_add_folder(folder_set& set, const path_view& folder);

// How a path stands to a folder of the set.
enum class standing {
    holds,       // is the folder or holds it
    lies_inside, // lies inside it and is not the folder
};

// 1 when the path stands so to at least one folder of the set, or of the
// Start Menus among them.
int set_standing(const folder_set& set, const path_view& path, standing asked, bool start_menus_only = false);

// Cuts the last part off a compare form, leaving the folder that holds it
// ("C:\a\b" to "C:\a", "C:\a" to "C:\"). False for a drive ("C:",
// "\\server\share") or a single part, which is left as it is.
bool cut_last_part(path_buffer& form);

// The final path that Windows gives for an open handle ("\\?\C:\x",
// "\\?\UNC\server\share\x") as an ordinary full path ("C:\x",
// "\\server\share\x"). Other texts are copied as they are.
void plain_final_path(path_buffer& path, const char* final_path);
