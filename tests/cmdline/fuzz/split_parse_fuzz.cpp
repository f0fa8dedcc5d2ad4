// Arbitrary bytes as a command line: copied, split, and read to the end by the
// option parser with one of several option tables. Checks what must hold
// whatever the text: the word table, the bounds of every word, the reordering,
// the results and the parser's progress.
//
// Input: the first byte picks the table (low 7 bits) and switches the error
// texts on (high bit); the bytes after it, up to a NUL, are the command line.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "cmdline/cmdline.h"
#include "cmdline/options.h"

namespace {

struct option_table {
    const char* text;
    std::set<int> codes;
};

const option_table tables[] = {
    {"'200:Uninstall'", {200}}, // the program's own
    {"ab:c", {'a', 'b', 'c'}},
    {"'0x10:Out:''010:In''x:Verbose''1:V'", {16, 8, 'x', 1}},
    {"U'200:Uninstall'o:", {'U', 200, 'o'}},
    {"'0X1f:Out:''2:Output''3:O:'v", {31, 2, 3, 'v'}},
    {"'07:a''0:b:':", {7, 0, ':'}},
    {"\xe9:z'\xb5:\xb5\xb5'", {-23, 'z', -75}},
};

bool inside(const char* p, const char* begin, const char* end) { return p >= begin && p <= end; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const option_table& table = tables[(data[0] & 0x7f) % std::size(tables)];
    int report = data[0] >> 7;
    std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    line.resize(strlen(line.c_str()));

    // The copy is exactly as long as the text, so the sanitizer sees any
    // access past its end.
    char* copy = copy_string_or_exit(line.c_str());
    const size_t length = line.size();
    char* const end = copy + length; // the terminating NUL
    FUZZ_CHECK(memcmp(copy, line.c_str(), length + 1) == 0);

    const int limit = command_line_word_limit(copy);
    char** words = new char*[limit + 1];
    const int count = split_command_line(words, copy);

    // The table ends with a null entry at the count, within the limit.
    FUZZ_CHECK(count >= 0 && count <= limit);
    FUZZ_CHECK(words[count] == nullptr);

    // Words lie inside the copy, in order and apart, and end before its end.
    // Their characters are the text's own, in its order: the text only lost
    // characters.
    const char* previous_end = nullptr;
    size_t from = 0;
    for (int i = 0; i < count; ++i) {
        char* w = words[i];
        FUZZ_CHECK(inside(w, copy, end));
        FUZZ_CHECK(previous_end == nullptr || w > previous_end);
        size_t n = strnlen(w, end - w + 1);
        FUZZ_CHECK(w + n <= end);
        for (size_t k = 0; k < n; ++k) {
            from = line.find(w[k], from);
            FUZZ_CHECK(from != std::string::npos);
            ++from;
        }
        previous_end = w + n;
    }
    FUZZ_CHECK(*end == '\0');

    // The parser never writes into the texts and only reorders the entries.
    const std::string split_text(copy, length + 1);
    std::vector<char*> before(words, words + count);
    std::sort(before.begin(), before.end());
    char* const word0 = count > 0 ? words[0] : nullptr;

    opt_reset();
    // Each call uses up at least one character or one word, and the first one
    // may be the scan pass's error.
    const size_t bound = length + count + 2;
    size_t calls = 0;
    int result;
    do {
        set_opt_report(report);
        result = opt_get(count, words, table.text);
        ++calls;
        FUZZ_CHECK(calls <= bound);
        FUZZ_CHECK(result == opt_end || result == opt_error || table.codes.count(result));
        FUZZ_CHECK(opt_arg == nullptr || inside(opt_arg, copy, end));
        FUZZ_CHECK(result != opt_end || opt_arg == nullptr);
    } while (result != opt_end);

    if (count > 0) {
        FUZZ_CHECK(words[0] == word0);
        FUZZ_CHECK(opt_index >= 1 && opt_index <= count);
    }
    FUZZ_CHECK(words[count] == nullptr);
    std::vector<char*> after(words, words + count);
    std::sort(after.begin(), after.end());
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(memcmp(copy, split_text.data(), length + 1) == 0);

    delete[] words;
    free(copy);
    return 0;
}
