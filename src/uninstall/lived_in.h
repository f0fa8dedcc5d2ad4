// The folders that Windows and the user live in, which no uninstall may hand
// to the shell whole.
#pragma once

// 1 when the full path is a drive root, or is or holds the Windows folder,
// the system folder, the programs folder (ProgramFilesDir, CommonFilesDir),
// or a shell folder of the user or of all users (the profile, Desktop,
// Documents, Start Menu, Programs, Startup, AppData, Fonts, ...), in any of
// the forms Windows takes for it: letter case, '/' or '\', doubled or
// trailing separators, long or 8.3 names. A path inside one of them is not.
int holds_lived_in_folder(const char* path);

// 1 when the full path lies inside the user's or all users' Start Menu
// (not the Start Menu itself), where program groups are.
int lies_in_start_menu(const char* path);
