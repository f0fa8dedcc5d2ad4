// What the program knows of how Windows writes paths: '/' and '\' both
// separate, a colon ends a drive name, and the separator it inserts is '\'.
#pragma once

// A folder or file path: at most 259 characters and the NUL.
constexpr int path_size = 260;
using path_buffer = char[path_size];

int is_path_separator(char c);

// 1 when path begins with two separators: a network path (\\server\share)
// or one of Windows' device forms (\\?\, \\.\). The one place that says so.
int is_network_path(const char* path);

// The last separator of path, or null when it has none.
const char* path_last_separator(const char* path);

// Appends name to dest, with one separator between them where one is needed.
// Returns 0, or -1 when the joined path would not fit; dest is then unchanged,
// since a cut path names another file.
int path_join(path_buffer& dest, const char* name);

// 1 for a full path: a drive letter, a colon and a separator, or two
// separators at the start (a network path). Anything else the shell and the
// restart scheduling would take inside the current folder or drive.
int is_full_path(const char* path);

// 1 when a part of path (a text between separators) is not empty and holds
// only blanks and dots, as ".", "..", " " or ". .": Windows drops the blanks
// and dots that end a part, so such a part names the folder before it or
// the one above that, not a file of its own. Empty parts do not count.
int has_dots_only_part(const char* path);

// 1 when path holds '*' or '?', which the shell takes as a pattern. The
// registry's A calls also give '?' for a letter outside the code page.
int has_wildcard(const char* path);

// Stands in a text for a letter that has no exact form in the ANSI code
// page (ASCII's "substitute"). No file name holds it, and it is neither a
// separator nor a pattern, so a path with it names nothing: the uninstall
// passes such a path over, rather than act on the similar letter or '?'
// that Windows' conversion would give.
constexpr char inexact_letter = '\x1a';

// 1 when path holds inexact_letter.
int has_inexact_letter(const char* path);

// 1 for a full path that names one file or folder and nothing above it, in
// letters of the code page: the only kind of folder or shortcut path the
// uninstall acts on.
int names_one_item(const char* path);

// The form in which Windows takes a path, for comparing two paths that name
// the same folder: '\' for every separator, no doubled separators (but the
// two that begin a network path), no blanks and dots ending a part, and no
// separator at the end, so "C:\" becomes "C:". Letter case is left as it is.
void path_compare_form(path_buffer& form, const char* path);

// 1 for a compare form that is a whole drive: "C:", "\\server\share".
int is_drive_root(const char* form);

// 1 when the compare form inner is the compare form outer or lies below it.
// Both in the same letter case.
int path_is_within(const char* inner, const char* outer);
