// The restart file's text rules on their own: where the lines go in the
// files that other programs leave, that a stop at any byte of the edit
// leaves the old reading or the new one, and the 8.3 rule of Windows 95. Under Wine, restart_test runs the same layouts through the
// real file and Windows' own profile reader.
#include <gtest/gtest.h>

#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "support/code_pages.h"
#include "restart/restart_file.h"
#include "restart/restart_layouts.h"
#include "restart/restart_reading.h"

namespace {

using namespace restart_layouts;
using namespace restart_reading;

const char* const paths[] = {"C:\\PROGRA~1\\TARNWICK\\HOLMEX.DLL", "C:\\PROGRA~1\\TARNWICK\\QUARVO.DLL",
                             "C:\\PROGRA~1\\TARNWICK\\QVDRIV.EXE"};

// The file after the edit that adds the lines for paths, and the reading
// that every file on its way gives, the old one or the new one; nothing when
// the file is left alone.
std::optional<std::string> edited(const std::string& file, const std::vector<std::string>& paths)
{
    std::vector<const char*> forms;
    for (const std::string& path : paths)
        forms.push_back(path.c_str());
    restart_edit edit{};
    if (plan_restart_edit(file.data(), file.size(), forms.data(), static_cast<int>(forms.size()), edit) != 0)
        return std::nullopt;
    std::vector<std::string> files = files_of_edit(file, edit);
    EXPECT_EQ(files.back().size(), edit.new_size);
    reading before = reading_of(file), after = with_deletions(before, paths);
    for (size_t i = 0; i < files.size(); ++i) {
        reading now = reading_of(files[i]);
        bool last = i + 1 == files.size();
        // The old reading up to the last commit, the new one from it on.
        EXPECT_EQ(now, last ? after : before) << "file " << i << " of " << files.size() << ": " << files[i];
    }
    // Taken back, every file on the way reads as the new or the old one, and
    // the last is the old file byte for byte.
    std::vector<std::string> back = files_of_take_back(file, edit);
    for (size_t i = 0; i < back.size(); ++i) {
        reading now = reading_of(back[i]);
        EXPECT_TRUE(now == (i == 0 ? after : before)) << "taking back, file " << i << ": " << back[i];
    }
    EXPECT_EQ(back.back(), file);
    return files.back();
}

class layout : public ::testing::TestWithParam<file_case> {};

// The three lines in one edit, as the uninstall adds them, and one line in
// each of three edits, as delete_at_restart does: the reader takes what it
// took before, and our lines after it, where the mark stands.
TEST_P(layout, three_lines_where_the_reader_takes_them)
{
    const file_case& c = GetParam();
    std::string lines;
    for (const char* path : paths)
        lines += "NUL="s + path + "\r\n";
    std::vector<std::string> all(std::begin(paths), std::end(paths));
    std::optional<std::string> whole = edited(c.before.value_or(""), all);
    std::optional<std::string> one_by_one = c.before.value_or("");
    for (const char* path : paths)
        if (one_by_one)
            one_by_one = edited(*one_by_one, {path});
    if (!c.after) {
        EXPECT_EQ(whole, std::nullopt);
        EXPECT_EQ(one_by_one, std::nullopt);
        return;
    }
    reading expected = reading_of(with_lines(*c.after, lines));
    ASSERT_TRUE(whole && one_by_one);
    EXPECT_EQ(reading_of(*whole), expected);
    EXPECT_EQ(reading_of(*one_by_one), expected);
}

INSTANTIATE_TEST_SUITE_P(restart_file, layout, ::testing::ValuesIn(file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Layouts that decide how the edit is made: the commits, and what is
// copied; a file with two [Rename] sections is left alone.
TEST(edit, takes_the_form_its_layout_allows)
{
    struct edit_case {
        const char* name;
        std::string before;
        int commits;
        std::string copied; // the first section's lines, copied after the file
        bool made;
    };
    const edit_case cases[] = {
        {"no_section", "[boot]\r\na=1\r\n", 1, "", true},
        {"section_last", "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\A\r\n\r\n", 1, "", true},
        {"section_before_another", "[Rename]\r\nNUL=C:\\A\r\n\r\n[boot]\r\na=1\r\n", 2, "NUL=C:\\A\r\n\r\n",
         true},
        {"two_sections", "[Rename]\r\nNUL=C:\\A\r\n[boot]\r\n[RENAME]\r\nNUL=C:\\B\r\n", 0, "", false},
        {"two_sections_next_to_each_other", "[Rename]\r\n[Rename]\r\n", 0, "", false},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        restart_edit edit{};
        const char* forms[] = {paths[0]};
        ASSERT_EQ(plan_restart_edit(c.before.data(), c.before.size(), forms, 1, edit) == 0, c.made);
        if (!c.made)
            continue;
        EXPECT_EQ(edit.commit_count, c.commits);
        EXPECT_EQ(std::string(c.before.data() + edit.body_at, edit.body_length), c.copied);
        EXPECT_EQ(edit.at, c.before.size());
        EXPECT_TRUE(edited(c.before, {paths[0]}));
    }
}

// An 8.3 path of the given length: folders of eight letters, and a last name
// that makes up the rest.
std::string dos_path_of_length(size_t length)
{
    std::string path = "C:\\";
    while (length - path.size() > 12 || length - path.size() == 9)
        path += "ABCDEFGH\\";
    size_t rest = length - path.size();
    path += rest <= 8 ? std::string(rest, 'N') : std::string(8, 'N') + "." + std::string(rest - 9, 'E');
    return path;
}

// The longest lines, three of them: a line end that the file lacked and the
// parked header come on top of the paths.
TEST(longest_path, fits_in_the_room_of_a_line)
{
    for (size_t length : {258u, 259u}) {
        std::string path = dos_path_of_length(length);
        ASSERT_EQ(path.size(), length);
        ASSERT_TRUE(is_dos_path(path.c_str())) << path;
        for (std::string file : {"[boot]\r\na=1", "\xef\xbb\xbf[boot]", "[Rename]\r\nNUL=C:\\OLD.TMP"}) {
            SCOPED_TRACE(file + " with a path of " + std::to_string(length));
            EXPECT_TRUE(edited(file, {path, path, path}));
        }
    }
}

TEST(longest_path, one_longer_is_not_written)
{
    std::string path = dos_path_of_length(260);
    EXPECT_EQ(edited("[boot]\r\na=1", {path}), std::nullopt);
}

// What Windows 95 carries out of the restart file, and what it passes over.
TEST(dos_path, tells_8_3_paths_from_the_rest)
{
    const std::pair<const char*, bool> cases[] = {
        {"C:\\PROG~FBU\\Tarnwick\\qvdriv.exe", true},
        {"c:\\A_B_~U2P.D\\X.DLL", true},
        {"C:\\\xe9T\xe9\\A", true},                         // DOS takes bytes beyond ASCII
        {"C:\\Program Files\\Tarnwick\\qvdriv.exe", false}, // a blank, and nine characters
        {"C:\\TARNWICK\\quarvo.dllx", false},               // four after the dot
        {"C:\\A.B.C", false},
        {"C:\\A.", false},
        {"C:\\.A", false},
        {"C:\\A\\\\B", false},
        {"C:\\\\A", false},
        {"C:\\A\\", false},
        {"C:\\", false},
        {"C:/A/B", false},
        {"C:\\A/B", false},
        {"C:A", false},
        {"1:\\A", false},
        {"\\\\SERVER\\A", false},
        {"C:\\A+B", false},
        {"C:\\A\tB", false},
        {"C:\\A\nB", false},
        {"", false},
    };
    for (auto [path, good] : cases)
        EXPECT_EQ(is_dos_path(path), good) << path;
}

// In code page 932 DOS takes letters of two bytes in an 8.3 name, each two
// bytes of its part, and a second byte that is '\\', '[' or '|' is part of
// its letter: 表 is 95 5C, ー 81 5B, ポ 83 7C. Each row holds what holds
// there and where every byte is a letter.
TEST(dos_path, counts_letters_of_two_bytes_in_code_page_932)
{
    struct dos_case {
        const char* path;
        bool in_932, in_single_byte;
    };
    const dos_case cases[] = {
        {"C:\\\x95\x5c\\A", true, false},                         // 表
        {"C:\\\x83\x66\x81\x5b\x83\x5e\x95\x5c\\X.DLL", true, false}, // データ表: eight bytes
        {"C:\\\x83\x66\x81\x5b\x83\x5e\x95\x5c" "A\\X", false, false},   // nine
        {"C:\\ABCDEF\x95\x5c", true, false},
        {"C:\\ABCDEFG\x95\x5c", false, false},
        {"C:\\\x83\x7c.TXT", true, false}, // ポ
        {"C:\\A.\x95\x5c", true, false},
        {"C:\\A.B\x95\x5c", true, false},
        {"C:\\A.BC\x95\x5c", false, false},
        {"C:\\\x83\x5c\\\x83\x5c", true, false}, // ソ, ソ
        {"C:\\\x83\x5c\x83\x74\x83\x67\\QVDRIV.EXE", true, true},
        {"C:\\A\x83", false, true}, // a lead byte at the end is no letter
        {"C:\\\xb1\xb2\\A", true, true}, // half-width katakana: one byte each
    };
    const code_page* const pages[] = {&code_page_932, &single_byte_code_page};
    for (const code_page* page : pages) {
        code_page_scope scope(*page);
        for (const dos_case& c : cases)
            EXPECT_EQ(is_dos_path(c.path), page == &code_page_932 ? c.in_932 : c.in_single_byte)
                << page->name << ": " << c.path;
    }
}

} // namespace
