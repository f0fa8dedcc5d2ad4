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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One walk over the text, between words and then through one word at a
// time. `from` reads, `to` writes: a quote or backslash that goes is read
// and not written, so every later character lands one place further left,
// as if the rest of the text had been moved up, and the words come out where
// that moving would leave them. Without a word table it only counts, writes
// nothing, and stops once it has found `enough` words.
int walk_command_line(char** words, char* text, int enough)
{
    const bool store = words != nullptr;
    int count = 0;
    const char* from = text;
    char* to = text;

    for (;;) {
        while (is_blank(*from)) {
            if (store)
                *to = *from;
            ++to, ++from;
        }
        if (*from == '\0')
            break;
        // The opening quote stays in the text, in front of the word.
        bool quoted = *from == '"';
        if (quoted) {
            if (store)
                *to = '"';
            ++to, ++from;
        }
        if (store)
            words[count] = to;
        if (++count == enough && !store)
            return count;

        for (char c; (c = *from) != '\0'; ++to, ++from) {
            if (c == '"') {
                // Read and not written: the next character takes its place.
                quoted = !quoted;
                --to;
                continue;
            }
            // A backslash escapes a quote that follows it and nothing else;
            // the quote is the word's own and is not looked at again.
            if (c == '\\' && from[1] == '"') {
                c = *++from;
            } else if (!quoted && is_blank(c)) {
                if (store)
                    *to = '\0';
                ++to, ++from;
                break;
            }
            if (store)
                *to = c;
        }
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
    return walk_command_line(words, text, 0);
}

int command_line_word_count(const char* text)
{
    return walk_command_line(nullptr, const_cast<char*>(text), 0);
}

char** word_table_for(const char* text, char** local, int local_entries)
{
    // The usual line is too short to hold more words than the local table
    // takes, and needs no count; a longer one is counted only as far as the
    // table's room.
    int limit = command_line_word_limit(text);
    if (limit < local_entries ||
        walk_command_line(nullptr, const_cast<char*>(text), local_entries) < local_entries)
        return local;
    return static_cast<char**>(check_allocation(calloc(limit + 1, sizeof(char*)), "calloc"));
}
