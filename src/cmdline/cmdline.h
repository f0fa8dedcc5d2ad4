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
// returns count. words must have room for command_line_word_limit(text) + 1
// entries.
int split_command_line(char** words, char* text);

// The most words that split_command_line can find in text: every word takes
// at least one character and all but the last are followed by a separator.
int command_line_word_limit(const char* text);
