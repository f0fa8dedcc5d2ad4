// Arbitrary bytes as a command line, split in one pass and by removing each
// quote and backslash on the spot: the two must give the same count, the
// same words at the same places, the same null entry and the same bytes left
// in the copy, and the count alone must come out the same; and a word table
// sized for the text must take them.
//
// Input: the bytes up to a NUL are the command line.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "check.h"
#include "cmdline/cmdline.h"
#include "cmdline/split_by_removal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string line(reinterpret_cast<const char*>(data), size);
    line.resize(strlen(line.c_str()));
    const size_t length = line.size();

    // Copies exactly as long as the text, so the sanitizer sees any access
    // past their ends.
    char* copy = copy_string_or_exit(line.c_str());
    char* reference = copy_string_or_exit(line.c_str());
    const int limit = command_line_word_limit(copy);
    char** words = static_cast<char**>(malloc((limit + 1) * sizeof *words));
    char** reference_words = static_cast<char**>(malloc((limit + 1) * sizeof *words));

    const int count = split_command_line(words, copy);
    const int reference_count = split_by_removal(reference_words, reference);

    FUZZ_CHECK(count == reference_count);
    FUZZ_CHECK(command_line_word_count(line.c_str()) == count);
    FUZZ_CHECK(words[count] == nullptr);
    for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(words[i] - copy == reference_words[i] - reference);
        FUZZ_CHECK(strcmp(words[i], reference_words[i]) == 0);
    }
    FUZZ_CHECK(memcmp(copy, reference, length + 1) == 0);

    // A table sized for the text: local exactly when the words and the null
    // entry fit, and on the stack, so the sanitizer sees an entry past it.
    char* local[4];
    char* again = copy_string_or_exit(line.c_str());
    char** table = word_table_for(again, local);
    FUZZ_CHECK((table == local) == (count < 4));
    FUZZ_CHECK(split_command_line(table, again) == count);
    if (table != local)
        free(table);
    free(again);

    free(reference_words);
    free(words);
    free(reference);
    free(copy);
    return 0;
}
