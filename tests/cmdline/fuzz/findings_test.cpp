// What the fuzz targets found, as plain cases that every build runs.
#include <gtest/gtest.h>

#include <vector>

#include "cmdline/options.h"

namespace {

std::vector<int> read_all(std::vector<char*> words, const char* table)
{
    words.push_back(nullptr);
    std::vector<int> results;
    opt_reset();
    for (int i = 0; i < 20; ++i) {
        int r = opt_get(static_cast<int>(words.size()) - 1, words.data(), table);
        results.push_back(r);
        if (r == opt_end)
            break;
    }
    return results;
}

// A long entry with an empty name and no argument matched every option text
// without using up a character, so the scan pass never ended.
TEST(fuzz_findings, empty_long_name_without_argument_matches_nothing)
{
    char q[] = "q", colon[] = "/:", x[] = "-x";
    EXPECT_EQ(read_all({q, colon}, "'a:'"), (std::vector<int>{'?', '?', -1}));
    EXPECT_EQ(read_all({q, x}, "'1:'x"), (std::vector<int>{'x', -1}));

    char text[] = "abc";
    char* pos = nullptr;
    EXPECT_EQ(opt_match("'1:'", text, &pos), nullptr);
    EXPECT_EQ(pos, text + 1);
}

// With an argument the empty name still matches: the argument uses up the word.
TEST(fuzz_findings, empty_long_name_with_argument_takes_the_word)
{
    char q[] = "q", word[] = "/abc";
    EXPECT_EQ(read_all({q, word}, "'1::'"), (std::vector<int>{1, -1}));
    opt_reset();
    char* words[] = {q, word, nullptr};
    ASSERT_EQ(opt_get(2, words, "'1::'"), 1);
    EXPECT_STREQ(opt_arg, "abc");
}

} // namespace
