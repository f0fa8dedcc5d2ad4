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

} // namespace

int split_command_line(char** words, char* text)
{
    int count = 0;
    split_state state = split_state::between_words;
    char* p = text;

    while (*p) {
        switch (state) {
        case split_state::between_words:
            if (is_blank(*p)) {
                ++p;
            } else if (*p == '"') {
                // The opening quote stays in the text, in front of the word.
                words[count++] = ++p;
                state = split_state::in_quotes;
            } else {
                if (is_escaped_quote(p))
                    remove_char_at(p);
                words[count++] = p++;
                state = split_state::in_word;
            }
            break;

        case split_state::in_quotes:
        case split_state::in_word:
            if (is_escaped_quote(p)) {
                // The quote is the word's own and is not looked at again.
                remove_char_at(p);
                ++p;
            } else if (*p == '"') {
                // Look at the same place again: it now holds what followed.
                remove_char_at(p);
                state = state == split_state::in_word ? split_state::in_quotes : split_state::in_word;
            } else if (state == split_state::in_word && is_blank(*p)) {
                *p++ = '\0';
                state = split_state::between_words;
            } else {
                ++p;
            }
            break;
        }
    }
    words[count] = nullptr;
    return count;
}
