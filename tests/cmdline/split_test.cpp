#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"

namespace {

struct split_case {
    const char* line;
    std::vector<std::string> words;
};

std::vector<std::string> split(const std::string& line, std::string* copy_after = nullptr)
{
    char* copy = copy_string_or_exit(line.c_str());
    std::vector<char*> table(command_line_word_limit(copy) + 1, reinterpret_cast<char*>(1));
    int count = split_command_line(table.data(), copy);
    EXPECT_GE(count, 0);
    EXPECT_LT(count, static_cast<int>(table.size()));
    EXPECT_EQ(table[count], nullptr);
    std::vector<std::string> words(table.begin(), table.begin() + count);
    if (copy_after)
        copy_after->assign(copy, line.size() + 1);
    free(copy);
    return words;
}

class splitting : public ::testing::TestWithParam<split_case> {};

TEST_P(splitting, yields_the_words)
{
    EXPECT_EQ(split(GetParam().line), GetParam().words) << "line: " << GetParam().line;
}

const split_case split_cases[] = {
    {"", {}},
    {" \t  \t", {}},
    {"a b  c", {"a", "b", "c"}},
    {"   a   ", {"a"}},
    {"a\tb", {"a", "b"}},
    {"a\nb", {"a\nb"}},
    {"a\rb", {"a\rb"}},
    {"\"a b\" c", {"a b", "c"}},
    {"a\"b c\"d", {"ab cd"}},
    {"\"a b\"c", {"a bc"}},
    {"a\"\"b", {"ab"}},
    {"\"a\"\"b\"", {"ab"}},
    {"\"\"", {""}},
    {"a \"\" b", {"a", "", "b"}},
    {"a \"", {"a", ""}},
    {"\"a b", {"a b"}},
    {"a\\\"b", {"a\"b"}},
    {"\"a\\\"b\"", {"a\"b"}},
    {"\"a\\\" b", {"a\" b"}},
    {"a\\\\\"b c\"", {"a\\\"b", "c"}},
    {"\\\"a b\\\"", {"\"a", "b\""}},
    {"\\\"", {"\""}},
    {"a\\b\\\\c", {"a\\b\\\\c"}},
    {"a\\", {"a\\"}},
    {"\"C:\\Program Files\\x.exe\" /Uninstall", {"C:\\Program Files\\x.exe", "/Uninstall"}},
    {"\"C:\\dir\\\" x", {"C:\\dir\" x"}},
    {"\xe9t\xe9 \xff", {"\xe9t\xe9", "\xff"}},
};

INSTANTIATE_TEST_SUITE_P(lines, splitting, ::testing::ValuesIn(split_cases));

TEST(splitting_in_place, overwrites_only_the_first_blank_after_a_word)
{
    std::string copy;
    split("a b  c", &copy);
    EXPECT_EQ(copy, std::string("a\0b\0 c\0", 7));
}

TEST(splitting_in_place, leaves_the_opening_quote_in_front_of_the_word)
{
    std::string copy;
    split("\"a b\" c", &copy);
    // The closing quote is removed and the text moves up; the opening one stays.
    EXPECT_EQ(copy.substr(0, 7), std::string("\"a b\0c\0", 7));
}

TEST(word_limit, is_never_exceeded_by_the_densest_lines)
{
    for (const char* dense : {"a", "a b", "a b c d e", "\"\" \"\" \"\"", "\\\" \\\"", "x \"", " "}) {
        char* copy = copy_string_or_exit(dense);
        int limit = command_line_word_limit(copy);
        std::vector<char*> table(limit + 1);
        EXPECT_LE(split_command_line(table.data(), copy), limit) << dense;
        free(copy);
    }
}

TEST(remove_char_at, moves_the_rest_and_its_nul_left)
{
    char text[] = "abcd\0z";
    EXPECT_EQ(remove_char_at(text + 1), text + 1);
    EXPECT_EQ(std::memcmp(text, "acd\0\0z", 6), 0);
}

} // namespace
