/*
 * Splits sample lines in place and checks the words against hand-written lists, and their
 * positions and the bytes left behind against split_by_removal. split_with gives either splitter a
 * fresh copy and gathers the outcome before freeing it, and one list of lines feeds three
 * parameterised tests. Further tests cover the choice between a caller's array and a heap table,
 * the word limit, and the removal of a single character.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "cmdline/split_by_removal.h"

namespace {

struct split_case {
    const char* line;
    std::vector<std::string> words;
};

// What a split leaves: the words, where each starts in the copy, and the
// copy's bytes up to where the line ended.
struct split_outcome {
    std::vector<std::string> words;
    // Offsets from the start of the copy, so that splits of two different heap blocks can be
    // compared.
    std::vector<std::ptrdiff_t> starts;
    std::string copy;
    bool operator==(const split_outcome&) const = default;
};
std::ostream& operator<<(std::ostream& os, const split_outcome& o)
{
    for (size_t i = 0; i < o.words.size(); ++i)
        os << "[" << o.words[i] << "]@" << o.starts[i] << " ";
    // PrintToString makes the NULs inside the copy visible.
    return os << "copy " << testing::PrintToString(o.copy);
}

// The line must hold no NUL of its own: the copy ends at the first one, while line.size() + 1
// bytes are read back from it.
split_outcome split_with(int (*splitter)(char**, char*), const std::string& line)
{
    char* copy = copy_string_or_exit(line.c_str());
    // Filled with a value that is not null, so the check for the null entry proves that the
    // splitter wrote it.
    std::vector<char*> table(command_line_word_limit(copy) + 1, reinterpret_cast<char*>(1));
    int count = splitter(table.data(), copy);
    split_outcome outcome;
    EXPECT_GE(count, 0);
    EXPECT_LT(count, static_cast<int>(table.size()));
    // The EXPECT lines above do not stop the test, and ASSERT cannot be used in a function that
    // returns a value. Leaving here keeps a bad count from indexing past the table.
    if (count < 0 || count >= static_cast<int>(table.size())) {
        free(copy);
        return outcome;
    }
    EXPECT_EQ(table[count], nullptr);
    for (int i = 0; i < count; ++i) {
        outcome.words.push_back(table[i]);
        outcome.starts.push_back(table[i] - copy);
    }
    // Taken by length, not as a C string, because the split leaves NULs between the words.
    outcome.copy.assign(copy, line.size() + 1);
    free(copy);
    return outcome;
}

std::vector<std::string> split(const std::string& line, std::string* copy_after = nullptr)
{
    split_outcome outcome = split_with(split_command_line, line);
    if (copy_after)
        *copy_after = outcome.copy;
    return outcome.words;
}

class splitting : public ::testing::TestWithParam<split_case> {};

TEST_P(splitting, yields_the_words)
{
    EXPECT_EQ(split(GetParam().line), GetParam().words) << "line: " << GetParam().line;
}

// The same words, at the same places, and the same bytes left in the copy,
// as removing each quote and backslash on the spot gives; and the count
// comes out the same without splitting.
TEST_P(splitting, matches_the_splitting_by_removal)
{
    const std::string line = GetParam().line;
    split_outcome outcome = split_with(split_command_line, line);
    EXPECT_EQ(outcome, split_with(split_by_removal, line)) << "line: " << line;
    // Counted on the line itself, since the split has already changed its own copy.
    EXPECT_EQ(command_line_word_count(line.c_str()), static_cast<int>(outcome.words.size()));
}

// The arguments of a line are the words after the first, as the caller
// wrote them: the line widened letter by letter, its arguments narrowed
// back, split into the rest of its words.
TEST_P(splitting, arguments_are_the_words_after_the_first)
{
    const std::string line = GetParam().line;
    std::wstring wide(line.size(), L'\0');
    // Without the cast a signed char such as \xe9 would be sign-extended. One wide letter per byte
    // also makes the offset found below valid in the narrow line.
    for (size_t i = 0; i < line.size(); ++i)
        wide[i] = static_cast<unsigned char>(line[i]);
    std::string arguments = line.substr(command_line_arguments(wide.c_str()) - wide.c_str());
    std::vector<std::string> rest = GetParam().words;
    // A blank line has no first word, and erasing from an empty vector is undefined.
    if (!rest.empty())
        rest.erase(rest.begin());
    EXPECT_EQ(split(arguments), rest) << "line: " << line;
}

// The result starts after the quoted program and its blank, and keeps the quotes around later
// words.
TEST(arguments, keep_wide_letters_outside_any_code_page)
{
    const wchar_t line[] = L"\"C:\\T\u0101rnwick\\qvdriv.exe\" /Uninstall \uff3c\u3042 \"\u0101 b\"";
    EXPECT_EQ(std::wstring(command_line_arguments(line)), L"/Uninstall \uff3c\u3042 \"\u0101 b\"");
}

// A backslash counts only directly before a quote, which it makes an ordinary character. In a\\"b
// c" the first backslash therefore stays, the second goes and the quote is kept, giving a\"b; the
// last quote then opens a section that the end of the line closes, giving c. A quote alone at the
// end still makes an empty word.
const split_case split_cases[] = {
    {"", {}},
    {" \t  \t", {}},
    {"a b  c", {"a", "b", "c"}},
    {"   a   ", {"a"}},
    {"a\tb", {"a", "b"}},
    {"/Uninstall  \t ", {"/Uninstall"}},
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
    {"\"\"\"\"\"\"\"", {""}},
    {"\"a\"b\"c\" \"d\"\"e\\\"\"\\\\\"f", {"abc", "de\"\\\"f"}},
    {"\\\"\\\" \"\\\"\"\"", {"\"\"", "\""}},
};

INSTANTIATE_TEST_SUITE_P(lines, splitting, ::testing::ValuesIn(split_cases));

TEST(splitting_in_place, overwrites_only_the_first_blank_after_a_word)
{
    std::string copy;
    split("a b  c", &copy);
    // The length is spelled out because of the NULs inside. The second blank between b and c
    // stays, as only the first one ends a word.
    EXPECT_EQ(copy, std::string("a\0b\0 c\0", 7));
}

TEST(splitting_in_place, leaves_the_opening_quote_in_front_of_the_word)
{
    std::string copy;
    split("\"a b\" c", &copy);
    // The closing quote is removed and the text moves up; the opening one stays.
    EXPECT_EQ(copy.substr(0, 7), std::string("\"a b\0c\0", 7));
}

// With count 3 and the default last word this gives "a a a".
std::string one_character_words(int count, const std::string& last = "a")
{
    std::string line;
    for (int i = 1; i < count; ++i)
        line += "a ";
    return line + last;
}

struct table_case {
    const char* name;
    std::string line;
    int count;
    // Whether the caller's array is expected to be used rather than a heap table.
    bool local;
};

class word_table : public ::testing::TestWithParam<table_case> {};

// The table is split into right away, on the stack when it is local, so the
// sanitizer sees an entry written past it.
TEST_P(word_table, holds_every_word_and_the_null_entry)
{
    const table_case& c = GetParam();
    std::unique_ptr<char, decltype(&free)> copy(copy_string_or_exit(c.line.c_str()), free);
    char* local[40];
    char** words = word_table_for(copy.get(), local);
    // Owns the table only if it came from the heap; a null unique_ptr does not call free.
    std::unique_ptr<char*, decltype(&free)> heap(words == local ? nullptr : words, free);
    EXPECT_EQ(words == local, c.local);
    // ASSERT, because the lines below index the table with this count.
    ASSERT_EQ(split_command_line(words, copy.get()), c.count);
    EXPECT_EQ(words[c.count], nullptr);
    // Finds the last word in the line's text, so a case must end in a word without quotes or
    // trailing blanks.
    EXPECT_STREQ(words[c.count - 1], c.line.substr(c.line.rfind(' ') + 1).c_str());
}

// The local array has 40 entries: 39 words and the null entry fill it, and 40 words need 41. Two
// words of 300 characters still fit, so the number of words decides and not the length.
const table_case table_cases[] = {
    {"thirty_nine_words_fit", one_character_words(39), 39, true},
    {"forty_words_do_not", one_character_words(40), 40, false},
    {"thirty_nine_with_a_long_last_word", one_character_words(39, "/Uninstall"), 39, true},
    {"forty_with_a_long_last_word", one_character_words(40, "/Uninstall"), 40, false},
    {"few_long_words", std::string(300, 'x') + " " + std::string(300, 'y'), 2, true},
    {"many_quoted_words", [] {
         std::string line;
         // Each quoted word holds a blank of its own, so the line has 1000 blanks but 501 words.
         for (int i = 0; i < 500; ++i)
             line += "\"w " + std::to_string(i) + "\" ";
         return line + "z";
     }(), 501, false},
};

INSTANTIATE_TEST_SUITE_P(lines, word_table, ::testing::ValuesIn(table_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(word_limit, is_never_exceeded_by_the_densest_lines)
{
    for (const char* dense : {"a", "a b", "a b c d e", "\"\" \"\" \"\"", "\\\" \\\"", "x \"", " "}) {
        char* copy = copy_string_or_exit(dense);
        // Taken before the split, which writes NULs into the copy.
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
    // "cd" and its NUL move one place left and the old NUL stays behind, hence two in a row. The z
    // after them shows that the move stops at the first NUL.
    EXPECT_EQ(std::memcmp(text, "acd\0\0z", 6), 0);
}

} // namespace
