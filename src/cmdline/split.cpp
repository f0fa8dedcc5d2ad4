#include "cmdline/cmdline.h"

#include <limits.h>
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

enum class state { between_words, in_quotes, in_word };

// A blank or a tab ends a word outside quotes. The rules read Windows' wide
// command line too (command_line_arguments), by the same code.
template <class Char>
bool is_word_break(Char c)
{
    return c == ' ' || c == '\t';
}

// A backslash escapes a quote that follows it, and nothing else.
template <class Char>
bool is_escaped_quote(const Char* p)
{
    return p[0] == '\\' && p[1] == '"';
}

// Through the word that starts at p, in and out of its quotes, to its end:
// the blank or tab that ends it, or the end of the text.
template <class Char>
const Char* skip_word(const Char* p)
{
    for (state at = state::in_word; *p; ++p) {
        if (*p == '"')
            at = at == state::in_word ? state::in_quotes : state::in_word;
        else if (is_escaped_quote(p))
            ++p;
        else if (at == state::in_word && is_word_break(*p))
            break;
    }
    return p;
}

template <class Char>
const Char* skip_word_breaks(const Char* p)
{
    while (is_word_break(*p))
        ++p;
    return p;
}

// The words that split_command_line finds in text, counted up to `enough`:
// its rules, with nothing written and only the state kept.
int count_words(const char* text, int enough)
{
    int count = 0;
    for (const char* p = skip_word_breaks(text); *p && count < enough; p = skip_word_breaks(p)) {
        ++count;
        p = skip_word(p);
    }
    return count;
}

} // namespace

// One walk over the text. `from` reads, `to` writes: a quote or backslash
// that goes is read and not written, so every later character lands one
// place further left, as if the rest of the text had been moved up, and the
// words come out where that moving would leave them.
int split_command_line(char** words, char* text)
{
    char** next_word = words;
    const char* from = text;
    char* to = text;
    state at = state::between_words;

    while (*from) {
        switch (at) {
        case state::between_words:
            if (is_word_break(*from)) {
                *to++ = *from++;
                break;
            }
            // The opening quote stays in the text, in front of the word.
            at = state::in_word;
            if (*from == '"') {
                *to++ = *from++;
                at = state::in_quotes;
            }
            *next_word++ = to;
            break;
        case state::in_word:
        case state::in_quotes:
            // Through the word, in and out of its quotes, to its end.
            for (char c; (c = *from) != '\0'; ++from) {
                if (c == '"') {
                    // Read and not written: the next character takes its place.
                    at = at == state::in_word ? state::in_quotes : state::in_word;
                    continue;
                }
                if (at == state::in_word && is_word_break(c)) {
                    *to++ = '\0';
                    ++from;
                    at = state::between_words;
                    break;
                }
                // The escaped quote is the word's own and is not looked at again.
                if (is_escaped_quote(from))
                    c = *++from;
                *to++ = c;
            }
            break;
        }
    }
    // What the moving would leave behind the text: its end, repeated up to
    // where the text first ended.
    memset(to, 0, from - to + 1);
    *next_word = nullptr;
    return static_cast<int>(next_word - words);
}

const wchar_t* command_line_arguments(const wchar_t* text)
{
    return skip_word_breaks(skip_word(skip_word_breaks(text)));
}

int command_line_word_count(const char* text)
{
    return count_words(text, INT_MAX);
}

char** word_table_for(const char* text, char** local, int local_entries)
{
    // The usual line is too short to hold more words than the local table
    // takes, and needs no count; a longer one is counted only as far as the
    // table's room.
    int limit = command_line_word_limit(text);
    if (limit < local_entries || count_words(text, local_entries) < local_entries)
        return local;
    return static_cast<char**>(check_allocation(calloc(limit + 1, sizeof(char*)), "calloc"));
}
