// The restart file WININIT.INI as the profile reader reads it, and the line
// that schedules one file: pure text work, so that it runs and is fuzzed on
// any machine. restart.cpp reads and writes the file itself.
#pragma once

#include <stddef.h>

// The whole file is held in memory; a restart file is a few lines, so one
// larger than this is left alone rather than rewritten.
constexpr size_t restart_file_limit = 16 * 1024 * 1024;

// 1 for a restart file of size bytes that is not over the limit: the one
// test of it, before the file is read and before a line is added.
constexpr bool restart_file_fits(size_t size)
{
    return size <= restart_file_limit;
}

// The most that the line for one path adds to the file: a line end that the
// file lacked, the section's header, "NUL=", a path of at most 259
// characters, and its line end.
constexpr size_t restart_line_room = 2 + 10 + 4 + 259 + 2;

struct restart_line {
    size_t at;     // where the added bytes begin
    size_t length; // how many there are
};

// Adds the line "NUL=path" to the size bytes of the restart file at text,
// which has room for restart_line_room bytes more: after the last line that
// is not blank of the first [Rename] section, or in a new section at the end
// of the file, and before a Ctrl-Z that ends the file. Every byte the file
// held stays, in order. Returns 0, or -1 with text unchanged for a file in
// UTF-16, a file over restart_file_limit, or a path of 260 characters or more.
int add_restart_line(char* text, size_t size, const char* path, restart_line& added);

// How the profile reader takes the file, for those that check what
// add_restart_line wrote.
enum class restart_line_kind { blank, rename_header, other_header, other };

// Length of the line at text, its line end included: a carriage return, a
// line feed, or the two together.
size_t restart_line_length(const char* text, size_t rest);

// What the line of length bytes at line is (its line end may be included).
restart_line_kind restart_line_kind_of(const char* line, size_t length);

// Where the lines of the file begin (after a UTF-8 byte-order mark) and end
// (at a Ctrl-Z that ends the file, where a DOS reader stops).
size_t restart_text_start(const char* text, size_t size);
size_t restart_text_end(const char* text, size_t size);

// 1 for a path that Windows 95 can read from the restart file, which it
// works through before its long names are loaded: a drive letter, a colon,
// a backslash, and 8.3 names parted by single backslashes, of the characters
// that DOS allows in a name. Lengths are in bytes: a letter of a double-byte
// code page counts two, and its second byte never ends a name.
int is_dos_path(const char* path);
