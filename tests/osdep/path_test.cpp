// Joining a name to a folder, by the Windows path rules; on the host with the
// sanitizers and under Wine alike.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "osdep/osdep.h"
#include "support/code_pages.h"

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

void expect_join(const join_case& c)
{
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

TEST_P(path_join_table, gives_result)
{
    expect_join(GetParam());
}

// The same joins where a letter may take two bytes: none of these has one.
TEST_P(path_join_table, gives_result_in_code_page_932)
{
    code_page_scope scope(code_page_932);
    expect_join(GetParam());
}

INSTANTIATE_TEST_SUITE_P(path_join, path_join_table, ::testing::ValuesIn(join_cases),
                         [](const auto& info) { return std::string(info.param.name); });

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

// '*' and '?' are the shell's patterns, and the stand-in for a letter
// outside the code page is no letter of a name: a path with one of them
// names nothing. Every other sign is a letter of a name.
TEST(names_one_item, not_with_a_pattern_or_the_stand_in_but_with_any_other_sign)
{
    const std::pair<const char*, int> cases[] = {
        {"C:\\Pr\x1agram\\Tarnwick", 0},
        {"C:\\Tarnwick\\\x1a.lnk", 0},
        {"C:\\Tarnwick\\*.lnk", 0},
        {"C:\\Tarnwick\\Tarnw?ck.lnk", 0},
        {"C:\\Tarnwick\\[1] ~!#$%&'()+,;=@^_`{}-.lnk", 1},
        {"C:\\Tarnwick\\\x01\x1b\x7f\x80\xff.lnk", 1},
    };
    for (const auto& [path, one_item] : cases)
        EXPECT_EQ(names_one_item(path), one_item) << path;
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
        {"C:\\", "C:\\", 1},
        {"C:/", "C:\\", 1},
        {"C:\\\\", "C:\\", 1},
        {"C:\\.", "C:\\", 1},
        // The drive's current folder, which is no less than the drive.
        {"C:", "C:", 1},
        {"\\\\server\\share\\", "\\\\server\\share", 1},
        {"//server/share", "\\\\server\\share", 1},
        {"\\\\server", "\\\\server", 1},
        {"\\\\server\\share\\Tarnwick", "\\\\server\\share\\Tarnwick", 0},
        {"C:\\Program Files\\Tarnwick", "C:\\Program Files\\Tarnwick", 0},
        // Only '/' and '\\' part a path.
        {"C:\\Users\\A:n|n<>\"~1+\\Desktop", "C:\\Users\\A:n|n<>\"~1+\\Desktop", 0},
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
        {"C:\\Users\\Ann\\Desktop", "C:\\", 1},
        {"C:\\", "C:\\", 1},
        {"D:\\Users", "C:\\", 0},
        {"C:\\Users\\Anne", "C:\\Users\\Ann", 0},
        {"C:\\Users", "C:\\Users\\Ann", 0},
        {"D:\\Users\\Ann", "C:\\Users\\Ann", 0},
        {"C:\\Users\\Ann", "", 0},
    };
    for (const within_case& c : cases)
        EXPECT_EQ(path_is_within(c.inner, c.outer), c.within) << c.inner << " in " << c.outer;
}

// Code page 932, where a letter may take two bytes and its second byte may
// be '\\' (0x5C) or another ASCII sign. Each row holds what the rules give
// there and what they give where every byte is a letter, so that the rows
// show the byte-by-byte reading that the code page must not get.
#define DATA "\x83\x66\x81\x5b\x83\x5e" // データ: the second bytes '[' and '^'
#define HYOU "\x95\x5c"                 // 表, its second byte '\\'
#define SO "\x83\x5c"                   // ソ
#define FUTO "\x83\x74\x83\x67"         // フト
#define PO "\x83\x7c"                   // ポ, its second byte '|'
#define LEAD "\x83"                      // a lead byte without its second byte

struct both {
    std::string in_932;
    std::string in_single_byte;
    const std::string& in(const code_page& page) const { return &page == &code_page_932 ? in_932 : in_single_byte; }
};

const code_page* const code_pages[] = {&code_page_932, &single_byte_code_page};

TEST(code_page_932, join_steps_by_letter)
{
    struct case_932 {
        const char* dest;
        const char* name;
        both result;
        int status_932;
    };
    const case_932 cases[] = {
        {"C:\\" DATA HYOU, "readme.txt", {"C:\\" DATA HYOU "\\readme.txt", "C:\\" DATA HYOU "readme.txt"}, 0},
        {"C:\\" SO, "data\\table.dat", {"C:\\" SO "\\data\\table.dat", "C:\\" SO "data\\table.dat"}, 0},
        {"C:\\" DATA HYOU, "\\readme.txt", {"C:\\" DATA HYOU "\\readme.txt", "C:\\" DATA "\x95\\readme.txt"}, 0},
        {"C:\\" SO FUTO "\\Tarnwick", "qvdriv.exe",
         {"C:\\" SO FUTO "\\Tarnwick\\qvdriv.exe", "C:\\" SO FUTO "\\Tarnwick\\qvdriv.exe"}, 0},
        {"C:\\" PO, "a", {"C:\\" PO "\\a", "C:\\" PO "\\a"}, 0},
        {"C:\\" HYOU "\\", "a", {"C:\\" HYOU "\\a", "C:\\" HYOU "\\a"}, 0},
        {"C:\\" HYOU "\\", "\\a", {"C:\\" HYOU "\\a", "C:\\" HYOU "\\a"}, 0},
        {"C:\\" HYOU, "", {"C:\\" HYOU "\\", "C:\\" HYOU}, 0},
        // The separator would become the second byte of the lead byte's
        // letter: nothing is joined, and the folder stays as it was.
        {"C:\\d" LEAD, "a", {"C:\\d" LEAD, "C:\\d" LEAD "\\a"}, -1},
        {"", HYOU, {HYOU, HYOU}, 0},
    };
    for (const code_page* page : code_pages) {
        code_page_scope scope(*page);
        for (const case_932& c : cases) {
            path_buffer dest;
            strcpy(dest, c.dest);
            int status = path_join(dest, c.name);
            EXPECT_EQ(std::string(dest), c.result.in(*page)) << page->name << ": " << c.dest << " + " << c.name;
            EXPECT_EQ(status, page == &code_page_932 ? c.status_932 : 0) << page->name << ": " << c.dest;
        }
    }
}

TEST(code_page_932, what_a_path_names)
{
    struct names_case {
        const char* path;
        int dots_only_932, one_item_932, inexact_932; // in code page 932
        int dots_only, one_item, inexact;             // where every byte is a letter
    };
    const names_case cases[] = {
        {"C:\\" DATA HYOU, 0, 1, 0, 0, 1, 0},
        {"C:\\" SO FUTO "\\Tarnwick", 0, 1, 0, 0, 1, 0},
        {"C:\\" PO "\\Tarnwick", 0, 1, 0, 0, 1, 0},
        // 表 and a dot, ソ and two: a name of its own, not the folder before.
        {"C:\\" HYOU ".\\x", 0, 1, 0, 1, 0, 0},
        {"C:\\" SO "..", 0, 1, 0, 1, 0, 0},
        {"C:\\" HYOU " \\Tarnwick", 0, 1, 0, 1, 0, 0},
        {HYOU "..", 0, 0, 0, 1, 0, 0},
        {"C:\\" HYOU "\\..", 1, 0, 0, 1, 0, 0},
        // A lead byte at the end names no letter, and nothing exactly.
        {"C:\\Tarnwick\\" LEAD, 0, 0, 1, 0, 1, 0},
        {"C:\\Tarnwick\\." LEAD, 1, 0, 1, 0, 1, 0},
        // A second byte below 0x40 makes no letter of the code page: '?',
        // '*', '.' and '/' there are not what they seem in either reading.
        {"C:\\" LEAD "?\\Tarnwick", 0, 0, 1, 0, 0, 0},
        {"C:\\" LEAD "*", 0, 0, 1, 0, 0, 0},
        {"C:\\Tarnwick\\" LEAD ".", 0, 0, 1, 0, 1, 0},
        {"C:\\" LEAD "/..", 0, 0, 1, 1, 0, 0},
    };
    for (const code_page* page : code_pages) {
        code_page_scope scope(*page);
        bool in_932 = page == &code_page_932;
        for (const names_case& c : cases) {
            EXPECT_EQ(has_dots_only_part(c.path), in_932 ? c.dots_only_932 : c.dots_only) << page->name << ": " << c.path;
            EXPECT_EQ(names_one_item(c.path), in_932 ? c.one_item_932 : c.one_item) << page->name << ": " << c.path;
            EXPECT_EQ(has_inexact_letter(c.path), in_932 ? c.inexact_932 : c.inexact) << page->name << ": " << c.path;
        }
    }
}

TEST(code_page_932, last_separator_and_wildcard)
{
    struct separator_case {
        const char* path;
        int last_932, last; // offset of the last separator, -1 for none
        int wildcard;
    };
    const separator_case cases[] = {
        {"C:\\" DATA HYOU, 2, 10, 0},
        {HYOU, -1, 1, 0},
        {"C:\\" SO FUTO "\\Tarnwick\\*.dll", 18, 18, 1},
        {"C:\\" SO FUTO "\\" HYOU "*", 9, 11, 1},
        {"C:\\" PO "?", 2, 2, 1},
    };
    for (const code_page* page : code_pages) {
        code_page_scope scope(*page);
        for (const separator_case& c : cases) {
            const char* last = path_last_separator(c.path);
            EXPECT_EQ(last ? last - c.path : -1, page == &code_page_932 ? c.last_932 : c.last) << page->name << ": " << c.path;
            EXPECT_EQ(has_wildcard(c.path), c.wildcard) << page->name << ": " << c.path;
        }
    }
}

TEST(code_page_932, compare_form_and_drive_root)
{
    struct form_case {
        const char* path;
        both form;
        int root_932, root;
    };
    const form_case cases[] = {
        {"C:\\" DATA HYOU, {"C:\\" DATA HYOU, "C:\\" DATA "\x95"}, 0, 0},
        {"C:\\" DATA HYOU "\\", {"C:\\" DATA HYOU, "C:\\" DATA "\x95"}, 0, 0},
        {"C:\\" HYOU ".\\x", {"C:\\" HYOU "\\x", "C:\\\x95\\x"}, 0, 0},
        {"C:\\" SO "\\\\Tarnwick. ", {"C:\\" SO "\\Tarnwick", "C:\\\x83\\Tarnwick"}, 0, 0},
        {"C:/" SO FUTO "/" PO, {"C:\\" SO FUTO "\\" PO, "C:\\" SO FUTO "\\" PO}, 0, 0},
        {"\\\\server\\" HYOU, {"\\\\server\\" HYOU, "\\\\server\\\x95"}, 1, 1},
        {"\\\\server\\" HYOU "x", {"\\\\server\\" HYOU "x", "\\\\server\\\x95\\x"}, 1, 0},
        {"C:\\d" LEAD, {"C:\\d" LEAD, "C:\\d" LEAD}, 0, 0},
    };
    for (const code_page* page : code_pages) {
        code_page_scope scope(*page);
        for (const form_case& c : cases) {
            path_buffer form;
            path_compare_form(form, c.path);
            EXPECT_EQ(std::string(form), c.form.in(*page)) << page->name << ": " << c.path;
            EXPECT_EQ(is_drive_root(form), page == &code_page_932 ? c.root_932 : c.root) << page->name << ": " << c.path;
        }
    }
}

// The longest compare form ends before a letter that would not fit whole.
TEST(code_page_932, compare_form_keeps_letters_whole)
{
    std::string path = "C:\\" + repeat('d', 255) + HYOU;
    for (const code_page* page : code_pages) {
        code_page_scope scope(*page);
        path_buffer form;
        path_compare_form(form, path.c_str());
        EXPECT_EQ(std::string(form), "C:\\" + repeat('d', 255) + (page == &code_page_932 ? "" : "\x95")) << page->name;
    }
}

TEST(code_page_932, within_only_at_a_letter_boundary)
{
    struct within_case {
        const char* inner;
        const char* outer;
        int within_932, within;
    };
    const within_case cases[] = {
        {"C:\\" DATA HYOU "\\x", "C:\\" DATA HYOU, 1, 1},
        {"C:\\" DATA HYOU, "C:\\" DATA HYOU, 1, 1},
        {"C:\\" DATA HYOU "x", "C:\\" DATA HYOU, 0, 0},
        // The same bytes, but outer ends inside inner's letter 表.
        {"C:\\d" HYOU "x", "C:\\d\x95", 0, 1},
    };
    for (const code_page* page : code_pages) {
        code_page_scope scope(*page);
        for (const within_case& c : cases)
            EXPECT_EQ(path_is_within(c.inner, c.outer), page == &code_page_932 ? c.within_932 : c.within)
                << page->name << ": " << c.inner << " in " << c.outer;
    }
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
