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

// The most lines that one edit adds, and the most that the line for one
// path takes: "NUL=", a path of at most 259 characters, and its line end.
constexpr int restart_edit_lines = 3;
constexpr size_t restart_line_room = 4 + 259 + 2;

// One byte written in place: the step that makes an edit count for the
// reader, or, written back, that takes it back again.
struct restart_commit {
    size_t at;
    char byte; // what the edit writes
    char old;  // what was there
};

// An edit of the restart file that a stop at any byte leaves as Windows 95
// reads either the old file or the new one. Its bytes are added at the end
// of the text, in the order of the parts below, under a header of a section
// that no one reads, "[Renam_]": a part of a line written there names
// nothing. Then each commit is written, one byte each, in order:
// - the file has no [Rename] section: the parked header becomes [Rename];
// - its first [Rename] section is the last one: the parked header's '['
//   becomes ';', a comment, and the lines join that section;
// - another section follows it: a copy of its lines goes before ours under
//   the parked header, which becomes a second [Rename] (still unread), and
//   then the first header's last letter becomes '_': the copy and our lines
//   are the first [Rename] now.
// A file with two [Rename] sections is not edited.
struct restart_edit {
    size_t at;                       // where the added bytes begin
    char fresh[2 + 10 + restart_edit_lines * restart_line_room];
    size_t head_length;              // of fresh: a line end that the file lacked, the parked header
    size_t lines_length;             // of fresh after the head: our lines
    size_t body_at, body_length;     // the first section's lines, copied from the file
    size_t tail_length;              // the Ctrl-Z and blanks that end the file, at at, written again last
    restart_commit commits[2];
    int commit_count;
    size_t new_size;
};

// Works out the edit that adds the line "NUL=path" for each of the count
// paths (at most restart_edit_lines) to the size bytes of the restart file at
// text; nothing is changed. Every line the reader took before it still takes,
// in order, and ours after them in the first [Rename] section. Returns 0, or
// -1 for a file in UTF-16, a file over restart_file_limit, a path of 260
// characters or more, or a file with two [Rename] sections.
int plan_restart_edit(const char* text, size_t size, const char* const* paths, int count, restart_edit& edit);

// The bytes that the edit adds, in the order they are written: parts of
// fresh and of text. Calls part(bytes, length) for each one that is not
// empty; stops at the first that answers false, and returns what it answered.
template <class Part>
bool for_each_added_part(const restart_edit& edit, const char* text, Part part)
{
    return (!edit.head_length || part(edit.fresh, edit.head_length)) &&
           (!edit.body_length || part(text + edit.body_at, edit.body_length)) &&
           (!edit.lines_length || part(edit.fresh + edit.head_length, edit.lines_length)) &&
           (!edit.tail_length || part(text + edit.at, edit.tail_length));
}

// How the profile reader takes the file.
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
