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

// A long entry's code at t, as strtol with base 0 reads a number, or one
// character's value. Returns the entry just after its separator, or null
// when the table ends inside the entry.
const char* read_long_code(const char* t, int* code)
{
    if (isdigit(static_cast<unsigned char>(*t))) {
        char* end;
        *code = static_cast<int>(strtol(t, &end, 0));
        t = end;
    } else if (*t) {
        *code = static_cast<signed char>(*t++);
    } else {
        return nullptr;
    }
    return *t ? t + 1 : nullptr; // the separator, whatever it is
}

// The descriptor of the long entry whose name starts at name, when the
// option text begins with that whole name; null otherwise.
const char* match_long_name(const char* name, int code, char* text, char** pos)
{
    const char* t = name;
    const char* s = text;
    while (*t && *t != ':' && *t != '\'' && *t == *s) {
        ++t;
        ++s;
    }
    // An empty name without an argument would match without using up a
    // character, and the parser would return it for ever: it matches nothing.
    if (!((*t == '\'' && s != text) || *t == ':'))
        return nullptr;
    char* descriptor = *t == ':' ? long_with_argument : long_without_argument;
    descriptor[0] = static_cast<char>(code);
    opt_code = code;
    *pos = text + (s - text);
    return descriptor;
}

// Past the closing quote of the long entry whose name starts at t.
const char* skip_long_entry(const char* t)
{
    while (*t && *t != '\'')
        ++t;
    return *t ? t + 1 : t;
}

// No entry takes the option text: its first character is the one named.
const char* note_unrecognised(char* text, char** pos)
{
    opt_name[0] = text[0];
    opt_name[1] = '\0';
    *pos = text + 1;
    return nullptr;
}

// Reads the words from opt_index on, passing over ordinary words in scan
// mode, and points opt_rest at the text after the next word's switch
// character. False where the options end: past the last word, at a null
// entry, at an ordinary word in normal mode, and just after a word that
// begins with two switch characters.
bool start_option_word(int argc, char** argv, bool scan)
{
    for (; opt_index < argc; ++opt_index) {
        char* word = argv[opt_index];
        if (!word)
            return false;
        if (is_switch(word[0])) {
            if (is_switch(word[1])) {
                ++opt_index; // "--" and its kin end the options
                return false;
            }
            opt_rest = word + 1;
            return true;
        }
        if (!scan)
            return false;
    }
    return false;
}

// The argument of the option just matched: the rest of its word, after one
// ':' if there is one, or else the next word, whatever it holds. False when
// the word ends and no word follows.
bool take_argument(int argc, char** argv)
{
    ++opt_index;
    if (*opt_rest == '\0') {
        if (opt_index >= argc || !argv[opt_index])
            return false;
        opt_arg = argv[opt_index++];
    } else if (*opt_rest == ':') {
        opt_arg = opt_rest + 1;
    } else {
        opt_arg = opt_rest;
    }
    opt_rest = nullptr;
    return true;
}

// One option at opt_rest, with its argument, its words marked in the scan
// map when there is one.
int read_option(int argc, char** argv, const char* table, char* map)
{
    char* start = opt_rest;
    const char* descriptor = opt_match(table, opt_rest, &opt_rest);
    if (!descriptor) {
        fail(unrecognised_format, opt_name);
        finish_word();
        return opt_error;
    }
    if (map)
        map[opt_index] = 1;
    if (descriptor[1] != ':') {
        finish_word();
        opt_arg = nullptr;
        return opt_code;
    }
    if (!take_argument(argc, argv))
        return fail(missing_format, start);
    if (map)
        map[opt_index - 1] = 1;
    return opt_code;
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
        t = read_long_code(t + 1, &code);
        if (!t)
            break;
        if (const char* descriptor = match_long_name(t, code, text, pos))
            return descriptor;
        t = skip_long_entry(t);
    }
    return note_unrecognised(text, pos);
}

int opt_next(int argc, char** argv, const char* table, char* map)
{
    while (opt_index < argc) {
        if (!opt_rest && !start_option_word(argc, argv, map != nullptr))
            break;
        if (*opt_rest == '\0') {
            ++opt_index; // a lone switch character
            break;
        }
        int result = read_option(argc, argv, table, map);
        if (!map || result == opt_error)
            return result;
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
