// The run's memory of the items it opened and what each answered, shared by
// the identities of the protected folders and the placement of listed items.
#pragma once

#include "protection/protected_set.h"

enum class final_path {
    not_asked, // only its identity was wanted so far
    unknown,  // no call for it (before Vista), or the item did not open
    known,    // in final_form
    too_long, // or the call failed: where it leads is not known
};

// What opening one path told.
struct known_item {
    path_buffer form; // compare form, as asked
    file_identity identity;
    bool opened;
    final_path final_state;
    path_buffer final_form; // compare form of where it really leads
};

// What form answers, opened once per run (again only for a final path not
// asked for before): copied out, since the memory may move when it grows.
void look_up(const char* form, known_item& found, bool with_final = false);
