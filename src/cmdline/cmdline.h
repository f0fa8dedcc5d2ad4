// The command line: a heap copy of the raw text, split in place into words.
#pragma once

// Returns p unchanged; when p is null, says so on standard output and ends
// the process with status 0.
void* check_allocation(void* p, const char* operation);

// A heap copy of text (free it with free()); never returns null.
char* copy_string_or_exit(const char* text);

// Removes the character at pos by moving the rest of the text, NUL included,
// one place left. Returns pos.
char* remove_char_at(char* pos);

// Splits text in place into words[0..count-1] and a null entry at words[count];
// returns count. One walk, whatever the text: each quote or backslash that
// goes leaves the rest of the text one place further left, and the bytes
// from the new end to the old one are NULs. words must have room for
// command_line_word_count(text) + 1 entries.
int split_command_line(char** words, char* text);

// The number of words that split_command_line finds in text, without
// changing it.
int command_line_word_count(const char* text);

// The text of Windows' wide command line text after its first word (the
// program's own name, by split_command_line's rule) and the blanks and tabs
// that follow it, unchanged: the arguments as the caller gave them.
const wchar_t* command_line_arguments(const wchar_t* text);

// The most words that split_command_line can find in text: every word takes
// at least one character and all but the last are followed by a separator.
int command_line_word_limit(const char* text);

// A word table with room for every word of text and the null entry: local
// when its local_entries are enough, else a new table on the heap (free it
// when it is not local). Never null: a failed allocation ends the process.
char** word_table_for(const char* text, char** local, int local_entries);

template <int N>
char** word_table_for(const char* text, char* (&local)[N])
{
    return word_table_for(text, local, N);
}
