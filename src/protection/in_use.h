// Whether the shell could take an item now. A program that holds one of
// its files open without sharing its deletion, as a running program does,
// or has locked it, makes Windows refuse the item's move to the Recycle
// Bin; the shell then asks to delete it for good, after the product has
// left Windows' list. Each item the shell will be handed is asked before
// anything changes; the first refusal met is kept for the run.
#pragma once

#include <windows.h>

// ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION, the first met; 0 for none.
extern DWORD in_use_error;

// Opens the file or folder at path as the shell's move must, for deletion
// with every sharing allowed, and closes it again; keeps Windows' error
// where the item is in use. Nothing else counts: a missing item, or one
// that this user may not open, is not in use.
void note_if_in_use(const char* path);

// The same for a path in full (\\?\), through CreateFileW as the caller
// looked it up.
using wide_open_function = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
void note_if_in_use(wide_open_function open, const wchar_t* path);
