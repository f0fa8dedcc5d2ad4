// The folders that Windows and the user live in, which no uninstall may hand
// to the shell whole.
#pragma once

// Works out the protected folders, the Start Menus marked among them: once
// per run, by the first of the calls below that is made. Calling it again
// works them out afresh, as Windows names them then.
void work_out_protected_folders();

// Works out the protected folders if this run has not yet; 1 when every
// folder found room in the set and its place was worked out whole, 0 when
// memory ran out or a folder's final path did not fit (every path then
// counts as holding a protected folder).
int protected_folders_whole();

// 1 when the full path is a drive root, or is or holds the Windows folder,
// the system folder, the programs folders (ProgramFilesDir, CommonFilesDir
// and the 64-bit ones, also as the environment names them), the 64-bit
// system folder under WOW64, a shell folder of the user or of all users (the
// profile, Desktop, Documents, Start Menu, AppData, Fonts, ...), a user's
// profile, any folder directly inside the folder that holds the profiles or
// that folder itself, or a fixed drive's Recycle Bin; or a pattern whose
// folder is or holds one of them. Known by text in any of the forms Windows
// takes for it (letter case, '/' or '\', doubled or trailing separators, long
// or 8.3 names) and, where
// Windows can open folders, by the file system's identity, through links,
// junctions and other drive letters. A path whose place cannot be worked out
// whole (its final path does not fit) counts as one, and so does every path
// while the set is not whole (protected_folders_whole). A path inside one of
// them is not.
int holds_protected_folder(const char* path);

// 1 when the full path lies inside the user's or all users' Start Menu
// (not the Start Menu itself), where program groups are.
int lies_in_start_menu(const char* path);
