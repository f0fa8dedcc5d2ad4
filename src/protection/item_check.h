// What the plan saw of each item it hands to the shell, and the look again
// right before the shell gets it: the act may do less than the plan, never
// more.
#pragma once

#include <stddef.h>

#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/osdep.h"
#include "osdep/text_list.h"
#include "protection/protected_set.h"

using name_info_function = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
// Vista on: the name of what a handle really opened, through every link,
// without its volume; unlike the final path under Wine, for long paths too.
extern dll_call<name_info_function> name_info_call;

// The identity of what handle opened; false when Windows does not say.
bool read_identity(HANDLE handle, file_identity& identity);

// What tells the item that handle opened from another at the same place,
// whatever is written in it: on NT its file index as NT's own call gives it
// (NtQueryInformationFile, FileInternalInformation; the volume is not
// asked), which costs Wine a fraction of GetFileInformationByHandle (that
// asks Wine's mount manager for the volume's serial each time); elsewhere
// its identity.
bool read_item_stamp(HANDLE handle, file_identity& stamp);

enum class item_kind : unsigned char { missing, file, folder };

// One item as the plan saw it. opened: its identity is known (Windows 95
// opens no folder and has no links). walked: found below a listed folder
// that goes item by item, so it reaches the shell in a list with its
// neighbours.
struct item_facts {
    size_t at; // where its text begins in the list
    file_identity identity; // read_item_stamp
    item_kind kind;
    bool opened;
    bool walked;
};

// Texts, each with what the plan saw of it.
struct found_items {
    text_list texts;
    item_facts* facts = nullptr;
    int count = 0;
    int capacity = 0;

    // Not copied: the texts it owns are not (text_list).
    ~found_items();

    // False when memory ran out; the list is then as it was.
    bool add(const char* text, const item_facts& seen);
    // Drops every item from the one numbered mark on.
    void cut_back(int mark);
    const char* text(int i) const { return texts.texts + facts[i].at; }
    const char* first() const { return texts.first(); }
    const char* next(const char* text) const { return texts.next(text); }
};

// What is at full now: missing, or a file or folder and, where it opens,
// what tells it from another (read_item_stamp). false for a link (a reparse point), which no plan hands on.
bool read_item_facts(const char* full, item_facts& seen);

// The look at the act, right before the shell gets the item at full: still
// what the plan saw. An item missing then is still missing (the shell finds
// nothing); one that was there is there, no reparse point, the same kind,
// and where it opens the same file (read_item_stamp); and where Windows
// names what a handle opened (Vista on) that name ends in the item's own,
// so a link to a file of another name (which Wine's search reports as a
// plain file) is told too. What changed since is passed over. What is left
// open: a change between this look and the shell's own move.
class item_checker {
public:
    item_checker();
    ~item_checker();
    item_checker(const item_checker&) = delete;
    item_checker& operator=(const item_checker&) = delete;
    bool as_planned(const char* full, const item_facts& seen);

private:
    struct name_answer;
    name_answer* name_ = nullptr;
};
