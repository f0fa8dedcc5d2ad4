#include "cmdline/options.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int opt_index = 1;
char* opt_rest;
char* opt_arg;
int opt_report = 1;
int opt_permuted;
int opt_code;
char opt_name[64];

namespace {

// Descriptors of a long match: the code's low 8 bits, then ':' for an
// option that takes an argument. Only the second character is read.
char long_without_argument[2];
char long_with_argument[3] = {0, ':', 0};

// The error texts are formed in a buffer of this size; an option text that
// would not fit is cut, never written past the end.
constexpr int message_size = 76;
constexpr char unrecognised_format[] = "Command line option '%.*s'";
constexpr char missing_format[] = "Missing argument for option '%.*s'";

template <int N>
constexpr int room_for(const char (&)[N])
{
    return message_size - (N - sizeof "%.*s") - 1;
}
static_assert(room_for(missing_format) == 45);

bool is_switch(char c) { return c == '/' || c == '-'; }

// The rest of a matched word: the next option, its argument, or nothing.
void finish_word()
{
    if (*opt_rest == '\0') {
        ++opt_index;
        opt_rest = nullptr;
    }
}

template <int N>
int fail(const char (&format)[N], const char* text)
{
    char message[message_size];
    opt_arg = nullptr;
    errno = EINVAL;
    if (opt_report) {
        sprintf(message, format, room_for(format), text);
        perror(message);
    }
    return opt_error;
}

} // namespace

int opt_reset()
{
    opt_index = 1;
    opt_rest = nullptr;
    opt_arg = nullptr;
    opt_report = 1;
    opt_permuted = 0;
    return 0;
}

int opt_state(opt_state_refs* refs)
{
    if (refs) {
        refs->index = &opt_index;
        refs->arg = &opt_arg;
        refs->report = &opt_report;
    }
    return 0;
}

// Every step checks for the table's end, so a table cut inside an entry is
// read no further than its NUL.
const char* opt_match(const char* table, char* text, char** pos)
{
    const char* t = table;
    while (*t) {
        if (*t != '\'') {
            if (*t == *text) {
                opt_code = static_cast<signed char>(*t);
                *pos = text + 1;
                return t;
            }
            if (*++t == ':')
                ++t;
            continue;
        }

        int code;
        ++t;
        if (isdigit(static_cast<unsigned char>(*t))) {
            char* end;
            code = static_cast<int>(strtol(t, &end, 0));
            t = end;
        } else if (*t) {
            code = static_cast<signed char>(*t++);
        } else {
            break;
        }
        if (!*t++)
            break; // no separator: the table ended inside the entry

        const char* s = text;
        while (*t && *t != ':' && *t != '\'' && *t == *s) {
            ++t;
            ++s;
        }
        // An empty name without an argument would match without using up a
        // character, and the parser would return it for ever: it matches nothing.
        if ((*t == '\'' && s != text) || *t == ':') {
            char* descriptor = *t == ':' ? long_with_argument : long_without_argument;
            descriptor[0] = static_cast<char>(code);
            opt_code = code;
            *pos = text + (s - text);
            return descriptor;
        }
        while (*t && *t != '\'')
            ++t;
        if (*t)
            ++t;
    }

    opt_name[0] = text[0];
    opt_name[1] = '\0';
    *pos = text + 1;
    return nullptr;
}

int opt_next(int argc, char** argv, const char* table, char* map)
{
    while (opt_index < argc) {
        if (!opt_rest) {
            char* word = argv[opt_index];
            if (!word)
                break;
            if (!is_switch(word[0])) {
                if (!map)
                    break;
                ++opt_index;
                continue;
            }
            opt_rest = word + 1;
            if (is_switch(*opt_rest)) {
                ++opt_index; // "--" and its kin end the options
                break;
            }
        }

        char* start = opt_rest;
        if (*opt_rest == '\0') {
            ++opt_index; // a lone switch character
            break;
        }

        const char* descriptor = opt_match(table, opt_rest, &opt_rest);
        if (!descriptor) {
            fail(unrecognised_format, opt_name);
            finish_word();
            return opt_error;
        }
        if (map)
            map[opt_index] = 1;

        if (descriptor[1] == ':') {
            ++opt_index;
            if (*opt_rest == '\0') {
                if (opt_index >= argc || !argv[opt_index])
                    return fail(missing_format, start);
                opt_arg = argv[opt_index++];
            } else if (*opt_rest == ':') {
                opt_arg = opt_rest + 1;
            } else {
                opt_arg = opt_rest;
            }
            if (map)
                map[opt_index - 1] = 1;
            opt_rest = nullptr;
        } else {
            finish_word();
            opt_arg = nullptr;
        }

        if (!map)
            return opt_code;
    }

    opt_rest = nullptr;
    opt_arg = nullptr;
    return opt_end;
}

// A stable partition in place: the marked words move up behind word 0.
void opt_permute(int argc, char** argv, const char* map)
{
    int slot = 1;
    for (int i = 1; i < argc; ++i) {
        if (!map[i])
            continue;
        if (i > slot) {
            char* word = argv[i];
            memmove(&argv[slot + 1], &argv[slot], (i - slot) * sizeof *argv);
            argv[slot] = word;
        }
        ++slot;
    }
}

int opt_get(int argc, char** argv, const char* table)
{
    int result = 0;
    if (argc > 1 && !opt_permuted) {
        // Without a map the words keep their order, as after a scan error.
        if (char* map = static_cast<char*>(calloc(argc, 1))) {
            result = opt_next(argc, argv, table, map);
            if (result != opt_error)
                opt_permute(argc, argv, map);
            free(map);
        }
        opt_permuted = 1;
        opt_index = 1;
        opt_arg = nullptr;
        opt_report = 1;
        opt_rest = nullptr;
    }
    if (result == opt_error)
        return opt_error;
    return opt_next(argc, argv, table, nullptr);
}
