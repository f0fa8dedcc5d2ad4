// The install record: what the installer left under
// HKEY_CURRENT_USER\Software\Belmoria\Quarvo, read once per run.
#pragma once

#include "osdep/osdep.h"

// Each holds a NUL-terminated text of at most 259 characters after
// read_install_record, empty when its value was not read. The texts are in
// the ANSI code page; a letter that has no exact form there is held as
// inexact_letter (osdep.h), so that nothing acts on a similar name.
extern path_buffer install_dir;      // InstallDir
extern path_buffer install_files;    // InstallFiles: names separated by ';'
extern path_buffer install_shortcut; // InstallShortcut

// 1 once all three values were read; never set back to 0.
extern int install_record_read;

// 1 when a value was there but could not be read whole (longer than a
// path, or data without its end): the record names something that the
// uninstall cannot know, so it removes nothing. A missing value is no such
// value: the installer listed nothing there.
extern int install_record_unreadable;

// Reads InstallDir, InstallFiles and InstallShortcut in that order, stopping
// at the first that fails. Returns 0; the outcome shows in the flag and the
// buffers.
int read_install_record();
