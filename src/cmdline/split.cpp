#include "cmdline/cmdline.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void* check_allocation(void* p, const char* operation)
{
    if (!p) {
        printf("Insufficient memory allocating for %s.\n", operation);
        exit(0);
    }
    return p;
}

char* copy_string_or_exit(const char* text)
{
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(check_allocation(calloc(size, 1), "strdup"));
    strcpy(copy, text);
    return copy;
}

char* remove_char_at(char* pos)
{
    memmove(pos, pos + 1, strlen(pos + 1) + 1);
    return pos;
}

int command_line_word_limit(const char* text)
{
    return static_cast<int>((strlen(text) + 1) / 2);
}

namespace {

enum class split_state { between_words, in_quotes, in_word };

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A backslash escapes a quote that follows it and nothing else.
bool is_escaped_quote(const char* p) { return p[0] == '\\' && p[1] == '"'; }

// One walk over the text. `from` reads, `to` writes: a quote or backslash
// that goes is read and not written, so every later character lands one
// place further left, as if the rest of the text had been moved up, and the
// words come out where that moving would leave them. Without a word table
// it only counts, and writes nothing at all.
int walk_command_line(char** words, char* text)
{
    const bool store = words != nullptr;
    int count = 0;
    split_state state = split_state::between_words;
    const char* from = text;
    char* to = text;

    for (char c; (c = *from) != '\0'; ++from) {
        char* word = nullptr;
        switch (state) {
        case split_state::between_words:
            if (is_blank(c))
                break;
            if (c == '"') {
                // The opening quote stays in the text, in front of the word.
                word = to + 1;
                state = split_state::in_quotes;
                break;
            }
            if (is_escaped_quote(from))
                c = *++from;
            word = to;
            state = split_state::in_word;
            break;

        case split_state::in_quotes:
        case split_state::in_word:
            if (is_escaped_quote(from)) {
                // The quote is the word's own and is not looked at again.
                c = *++from;
            } else if (c == '"') {
                state = state == split_state::in_word ? split_state::in_quotes : split_state::in_word;
                continue;
            } else if (state == split_state::in_word && is_blank(c)) {
                c = '\0';
                state = split_state::between_words;
            }
            break;
        }
        if (word) {
            if (store)
                words[count] = word;
            ++count;
        }
        if (store)
            *to = c;
        ++to;
    }
    if (store) {
        // What the moving would leave behind the text: its end, repeated up
        // to where the text first ended.
        memset(to, 0, from - to + 1);
        words[count] = nullptr;
    }
    return count;
}

} // namespace

int split_command_line(char** words, char* text)
{
    return walk_command_line(words, text);
}

int command_line_word_count(const char* text)
{
    return walk_command_line(nullptr, const_cast<char*>(text));
}

char** word_table_for(const char* text, char** local, int local_entries)
{
    // A line too short to hold more words than the local table takes needs
    // no count; the usual one is such a line.
    if (command_line_word_limit(text) < local_entries)
        return local;
    int count = command_line_word_count(text);
    if (count < local_entries)
        return local;
    return static_cast<char**>(check_allocation(calloc(count + 1, sizeof(char*)), "calloc"));
}
