// Splits and parses one command line the way the entry does, so that
// callgrind can count the instructions of measure() alone.
//   cmdline_count typical | plain | quoted
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "cmdline/options.h"

namespace {

// The program's own option table.
constexpr char program_options[] = "'200:Uninstall'";

// Windows allows 32,767 characters with the terminating NUL.
constexpr int longest = 32767 - 1;
char line[longest + 1];

void fill(const char* head, const char* unit)
{
    size_t at = strlen(head), n = strlen(unit);
    memcpy(line, head, at);
    while (at + n <= longest) {
        memcpy(line + at, unit, n);
        at += n;
    }
    while (at < longest)
        line[at++] = 'x';
    line[at] = '\0';
}

} // namespace

// Copy, split and read the options, as the program's entry does.
extern "C" __attribute__((noinline)) int measure(const char* text)
{
    char* copy = copy_string_or_exit(text);
    char* local_words[40];
    char** words = word_table_for(copy, local_words);
    int count = split_command_line(words, copy);
    int uninstall = 0;
    opt_reset();
    for (int option; (option = opt_get(count, words, program_options)) != opt_end;)
        uninstall |= option == 200;
    if (words != local_words)
        free(words);
    free(copy);
    return uninstall;
}

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "typical";
    if (!strcmp(mode, "typical"))
        strcpy(line, "\"C:\\Program Files\\Tarnwick\\qvdriv.exe\" /Uninstall");
    else if (!strcmp(mode, "plain"))
        fill("C:\\Tarnwick\\qvdriv.exe /Uninstall", " file.txt");
    else if (!strcmp(mode, "quoted"))
        fill("C:\\Tarnwick\\qvdriv.exe /Uninstall ", "\""); // one word of quotes
    else
        return 2;
    void* volatile warm = calloc(1, 1); // the heap's own set-up is not the program's cost
    free(warm);
    int uninstall = measure(line);
    char* copy = copy_string_or_exit(line);
    char** words = static_cast<char**>(calloc(command_line_word_limit(copy) + 1, sizeof *words));
    printf("%zu characters, %d words\n", strlen(line), split_command_line(words, copy));
    free(words);
    free(copy);
    return uninstall ? 0 : 1;
}
