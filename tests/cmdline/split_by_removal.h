// The splitting as it once was: every quote or backslash that goes is
// removed on the spot, moving the rest of the text one place left. It takes
// time in the square of the line's length, but its words are the ones that
// callers rely on, so the one-pass splitting is checked against it.
#pragma once

#include "cmdline/cmdline.h"

inline int split_by_removal(char** words, char* text)
{
    enum class state { between_words, in_quotes, in_word };
    auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
    auto is_escaped_quote = [](const char* p) { return p[0] == '\\' && p[1] == '"'; };

    int count = 0;
    state s = state::between_words;
    char* p = text;
    while (*p) {
        switch (s) {
        case state::between_words:
            if (is_blank(*p)) {
                ++p;
            } else if (*p == '"') {
                words[count++] = ++p;
                s = state::in_quotes;
            } else {
                if (is_escaped_quote(p))
                    remove_char_at(p);
                words[count++] = p++;
                s = state::in_word;
            }
            break;
        case state::in_quotes:
        case state::in_word:
            if (is_escaped_quote(p)) {
                remove_char_at(p);
                ++p;
            } else if (*p == '"') {
                remove_char_at(p);
                s = s == state::in_word ? state::in_quotes : state::in_word;
            } else if (s == state::in_word && is_blank(*p)) {
                *p++ = '\0';
                s = state::between_words;
            } else {
                ++p;
            }
            break;
        }
    }
    words[count] = nullptr;
    return count;
}
