// Arbitrary bytes as a command line, split in one pass and by removing each
// quote and backslash on the spot: the two must give the same count, the
// same words at the same places, the same null entry and the same bytes left
// in the copy, and the count alone must come out the same.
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

    free(reference_words);
    free(words);
    free(reference);
    free(copy);
    return 0;
}
