// Joining a name to a folder, by the Windows path rules; on the host with the
// sanitizers and under Wine alike.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "osdep/osdep.h"

namespace {

struct join_case {
    const char* name;
    std::string dest;
    std::vector<std::string> names; // joined one after the other
    std::string result;             // what dest holds afterwards
    int status;                     // of the last join
};

std::string repeat(char c, size_t n)
{
    return std::string(n, c);
}

// A folder of exactly n characters: C:\ and then letters.
std::string folder(size_t n, const char* ending = "")
{
    std::string text = "C:\\" + repeat('d', n - 3 - strlen(ending)) + ending;
    return text;
}

const join_case join_cases[] = {
    {"empty_dest", "", {"a.dll"}, "a.dll", 0},
    {"empty_dest_separator_name", "", {"\\a.dll"}, "\\a.dll", 0},
    {"inserts_separator", "C:\\d", {"a.dll"}, "C:\\d\\a.dll", 0},
    {"dest_separator", "C:\\d\\", {"a.dll"}, "C:\\d\\a.dll", 0},
    {"both_separators", "C:\\d\\", {"\\a.dll"}, "C:\\d\\a.dll", 0},
    {"slash_then_backslash", "C:\\d/", {"\\a.dll"}, "C:\\d\\a.dll", 0},
    {"backslash_then_slash", "C:\\d\\", {"/a.dll"}, "C:\\d/a.dll", 0},
    {"name_backslash", "C:\\d", {"\\a.dll"}, "C:\\d\\a.dll", 0},
    {"name_slash", "C:\\d", {"/a.dll"}, "C:\\d/a.dll", 0},
    {"drive_colon", "C:", {"a.dll"}, "C:a.dll", 0},
    {"drive_colon_separator_name", "C:", {"\\a.dll"}, "C:\\a.dll", 0},
    {"cuts_one_separator_only", "C:\\d\\\\", {"\\a.dll"}, "C:\\d\\\\a.dll", 0},
    {"empty_name", "C:\\d", {""}, "C:\\d\\", 0},
    {"empty_name_dest_separator", "C:\\d\\", {""}, "C:\\d\\", 0},
    {"name_with_subfolder", "C:\\d", {"sub\\a.dll"}, "C:\\d\\sub\\a.dll", 0},
    {"repeated_join", "C:\\d", {"a", "b"}, "C:\\d\\a\\b", 0},
    {"high_byte_is_no_separator", "C:\\d\xDC", {"a"}, "C:\\d\xDC\\a", 0},
    // 259 characters fit, with the NUL; one more does not, and dest is kept.
    {"fits_exactly", folder(257), {"a"}, folder(257) + "\\a", 0},
    {"one_too_long", folder(258), {"a"}, folder(258), -1},
    {"fits_exactly_after_cut", folder(259, "\\"), {"\\"}, folder(259, "\\"), 0},
    {"too_long_after_cut", folder(259, "\\"), {"\\a"}, folder(259, "\\"), -1},
    {"fits_after_colon", folder(258, ":"), {"a"}, folder(258, ":") + "a", 0},
    {"too_long_after_colon", folder(259, ":"), {"a"}, folder(259, ":"), -1},
    {"full_dest_empty_name", folder(259), {""}, folder(259), -1},
    {"empty_dest_longest_name", "", {repeat('n', 259)}, repeat('n', 259), 0},
    {"empty_dest_name_too_long", "", {repeat('n', 260)}, "", -1},
    {"name_far_too_long", "C:\\d", {repeat('n', 1000)}, "C:\\d", -1},
    {"repeated_join_until_full", folder(255), {"a", "b", "c"}, folder(255) + "\\a\\b", -1},
};

class path_join_table : public ::testing::TestWithParam<join_case> {};

TEST_P(path_join_table, gives_result)
{
    const join_case& c = GetParam();
    ASSERT_LT(c.dest.size(), static_cast<size_t>(path_size));
    // Exactly a path buffer on its own, so that the sanitizers see any byte
    // written past it.
    auto* dest = new path_buffer[1];
    memset(*dest, 'x', sizeof *dest);
    strcpy(*dest, c.dest.c_str());
    int status = 0;
    for (const std::string& name : c.names)
        status = path_join(*dest, name.c_str());
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(std::string(*dest), c.result);
    delete[] dest;
}

INSTANTIATE_TEST_SUITE_P(path_join, path_join_table, ::testing::ValuesIn(join_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(is_path_separator, only_slash_and_backslash)
{
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(is_path_separator(static_cast<char>(c)), c == '/' || c == '\\') << c;
}

struct full_path_case {
    const char* path;
    int full;
};

// Only these may reach the shell or the restart scheduling: anything else
// would be taken inside the current folder or the current folder of a drive.
TEST(is_full_path, drive_and_separator_or_two_separators)
{
    const full_path_case cases[] = {
        {"C:\\d", 1},  {"c:/d", 1},  {"Z:\\", 1},      {"\\\\server\\share", 1}, {"//server/share", 1},
        {"\\/x", 1},   {"", 0},      {"d", 0},         {"C:", 0},                {"C:d", 0},
        {"\\d", 0},    {"/d", 0},    {".\\d", 0},      {"..\\d", 0},             {"1:\\d", 0},
        {"@:\\d", 0},  {"[:\\d", 0}, {"\xC1:\\d", 0},  {" C:\\d", 0},
    };
    for (const full_path_case& c : cases)
        EXPECT_EQ(is_full_path(c.path), c.full) << c.path;
}

struct part_case {
    const char* path;
    int dots_only; // has_dots_only_part
    int one_item;  // names_one_item
};

// Parts of only blanks and dots name the folder before them or the one
// above; empty parts (a leading or doubled separator, a network path, a
// folder that ends in one) and dots or blanks beside other letters do not.
TEST(path_parts, dots_and_blanks_alone_make_a_part_that_names_no_item)
{
    const part_case cases[] = {
        {".", 1, 0},
        {"..", 1, 0},
        {" ", 1, 0},
        {". .", 1, 0},
        {"...", 1, 0},
        {"  ", 1, 0},
        {"C:\\Apps\\Tarnwick\\..", 1, 0},
        {"C:\\Apps\\Tarnwick\\.", 1, 0},
        {"C:\\Apps\\Tarnwick\\ ", 1, 0},
        {"C:\\Apps\\.\\Tarnwick", 1, 0},
        {"C:\\Apps/../Tarnwick", 1, 0},
        {"C:\\Apps\\ .\\Tarnwick\\", 1, 0},
        {"..\\sibling\\file", 1, 0},
        {"data\\..", 1, 0},
        {"\\\\.\\C:\\x", 1, 0},
        {"", 0, 0},
        {"readme.txt", 0, 0},
        {" readme.txt", 0, 0},
        {"readme.txt ", 0, 0},
        {".profile", 0, 0},
        {"a..b", 0, 0},
        {"\\readme.txt", 0, 0},
        {"data\\\\table.dat", 0, 0},
        {"C:\\Apps\\Tarnwick", 0, 1},
        {"C:\\Apps\\Tarnwick\\", 0, 1},
        {"C:\\", 0, 1},
        {"c:/Apps/Tarnwick/", 0, 1},
        {"\\\\server\\share\\Tarnwick", 0, 1},
        {"C:\\Apps\\Tarnwick.\\x", 0, 1},
        {"C:\\Shortcuts\\Tarnwick.lnk", 0, 1},
        {"C:\\Shortcuts\\???????.lnk", 0, 0},
        {"C:\\Shortcuts\\*.lnk", 0, 0},
        {"C:\\?????????\\Tarnwick", 0, 0},
        {"\\\\?\\C:\\Tarnwick", 0, 0},
        {"Tarnwick", 0, 0},
    };
    for (const part_case& c : cases) {
        EXPECT_EQ(has_dots_only_part(c.path), c.dots_only) << '"' << c.path << '"';
        EXPECT_EQ(names_one_item(c.path), c.one_item) << '"' << c.path << '"';
    }
}

TEST(has_wildcard, only_star_and_question_mark)
{
    for (int c = 1; c < 256; ++c) {
        char path[] = {'C', ':', '\\', static_cast<char>(c), '\0'};
        EXPECT_EQ(has_wildcard(path), c == '*' || c == '?') << c;
    }
}

TEST(has_inexact_letter, only_the_stand_in)
{
    for (int c = 1; c < 256; ++c) {
        char path[] = {'C', ':', '\\', static_cast<char>(c), '\0'};
        EXPECT_EQ(has_inexact_letter(path), c == inexact_letter) << c;
    }
    // A folder or shortcut with it names no item of its own.
    EXPECT_FALSE(names_one_item("C:\\Pr\x1agram\\Tarnwick"));
    EXPECT_TRUE(names_one_item("C:\\Program\\Tarnwick"));
}

// Two ways of writing one folder give one compare form.
TEST(path_compare_form, as_windows_takes_the_path)
{
    struct form_case {
        const char* path;
        const char* form;
        int root;
    };
    const form_case cases[] = {
        {"C:\\Users\\Ann\\Desktop", "C:\\Users\\Ann\\Desktop", 0},
        {"C:/Users/Ann/Desktop/", "C:\\Users\\Ann\\Desktop", 0},
        {"C:\\\\Users\\//Ann\\Desktop\\\\", "C:\\Users\\Ann\\Desktop", 0},
        {"C:\\Users\\Ann.\\Desktop. . ", "C:\\Users\\Ann\\Desktop", 0},
        {"C:\\", "C:", 1},
        {"C:/", "C:", 1},
        {"C:\\\\", "C:", 1},
        {"\\\\server\\share\\", "\\\\server\\share", 1},
        {"//server/share", "\\\\server\\share", 1},
        {"\\\\server", "\\\\server", 1},
        {"\\\\server\\share\\Tarnwick", "\\\\server\\share\\Tarnwick", 0},
        {"C:\\Program Files\\Tarnwick", "C:\\Program Files\\Tarnwick", 0},
    };
    for (const form_case& c : cases) {
        path_buffer form;
        path_compare_form(form, c.path);
        EXPECT_STREQ(form, c.form) << c.path;
        EXPECT_EQ(is_drive_root(form), c.root) << c.path;
    }
}

TEST(path_is_within, the_folder_itself_and_below_it_only)
{
    struct within_case {
        const char* inner;
        const char* outer;
        int within;
    };
    const within_case cases[] = {
        {"C:\\Users\\Ann", "C:\\Users\\Ann", 1},
        {"C:\\Users\\Ann\\Desktop", "C:\\Users\\Ann", 1},
        {"C:\\Users\\Ann\\Desktop", "C:", 1},
        {"C:\\Users\\Anne", "C:\\Users\\Ann", 0},
        {"C:\\Users", "C:\\Users\\Ann", 0},
        {"D:\\Users\\Ann", "C:\\Users\\Ann", 0},
        {"C:\\Users\\Ann", "", 0},
    };
    for (const within_case& c : cases)
        EXPECT_EQ(path_is_within(c.inner, c.outer), c.within) << c.inner << " in " << c.outer;
}

// The writings that a careless record holds: a blank that ends a part is
// dropped like a dot, and the two separators that begin a network path stay
// two, so that "\\" alone is still a whole network and no folder of a drive.
TEST(path_compare_form, blanks_ending_a_part_and_network_starts)
{
    struct form_case {
        const char* path;
        const char* form;
        int root;
    };
    const form_case cases[] = {
        {"C:\\Users\\Ann \\Desktop", "C:\\Users\\Ann\\Desktop", 0},
        {"C:\\Users\\Ann  .\\Desktop", "C:\\Users\\Ann\\Desktop", 0},
        {"C:\\Users \\Ann/ Desktop", "C:\\Users\\Ann\\ Desktop", 0},
        {"\\\\", "\\\\", 1},
        {"//", "\\\\", 1},
        {"\\/", "\\\\", 1},
        {"\\\\\\", "\\\\", 1},
        {"//server//share//", "\\\\server\\share", 1},
        // A folder of one part on a drive is no network, however short.
        {"C:\\Tarnwick", "C:\\Tarnwick", 0},
        {"C:/a/", "C:\\a", 0},
    };
    for (const form_case& c : cases) {
        path_buffer form;
        path_compare_form(form, c.path);
        EXPECT_STREQ(form, c.form) << c.path;
        EXPECT_EQ(is_drive_root(form), c.root) << c.path;
    }
}

} // namespace
