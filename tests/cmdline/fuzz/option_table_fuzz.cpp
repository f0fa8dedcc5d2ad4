// Arbitrary option tables, malformed ones included, against a command line.
// The table is placed at the very end of a heap block of its own size, so the
// sanitizer stops any read past its NUL. The parser must also still come to
// its end.
//
// Input: the table, a NUL, then the command line. Without a NUL the command
// line is a fixed one with options of every form.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "check.h"
#include "cmdline/cmdline.h"
#include "cmdline/options.h"

namespace {

constexpr char default_line[] =
    "qvdriv a /a -bc /Uninstall /Out:x /Outy /O z -:: /0 -\xe9 - -- /x";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(memchr(bytes, 0, size));
    size_t table_length = nul ? nul - bytes : size;
    std::string line = nul ? std::string(nul + 1, bytes + size) : std::string(default_line);
    line.resize(strlen(line.c_str()));

    char* table = new char[table_length + 1];
    memcpy(table, bytes, table_length);
    table[table_length] = '\0';

    char* copy = copy_string_or_exit(line.c_str());
    char** words = new char*[command_line_word_limit(copy) + 1];
    const int count = split_command_line(words, copy);
    const size_t length = line.size();

    // The descriptor of a match: null, the table from the matched character
    // on, or a text of the parser's own. The position moves forward.
    for (int i = 1; i < count; ++i) {
        char* text = words[i];
        if (!*text)
            continue;
        char* pos = nullptr;
        const char* descriptor = opt_match(table, text, &pos);
        FUZZ_CHECK(pos != nullptr && pos >= text && pos <= text + strlen(text));
        if (descriptor && descriptor >= table && descriptor < table + table_length + 1)
            FUZZ_CHECK(descriptor < table + table_length);
    }

    opt_reset();
    const size_t bound = length + count + 2;
    size_t calls = 0;
    int result;
    do {
        set_opt_report(0);
        result = opt_get(count, words, table);
        FUZZ_CHECK(++calls <= bound);
    } while (result != opt_end);

    delete[] words;
    free(copy);
    delete[] table;
    return 0;
}
