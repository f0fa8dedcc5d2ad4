// The restart file's text rules on their own: where the line goes in the
// files that other programs leave, what is written, and the 8.3 rule of
// Windows 95. Under Wine, restart_test runs the same layouts through the
// real file and Windows' own profile reader.
#include <gtest/gtest.h>

#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "support/code_pages.h"
#include "restart/restart_file.h"
#include "restart/restart_layouts.h"

namespace {

using namespace restart_layouts;

const char* const paths[] = {"C:\\PROGRA~1\\TARNWICK\\HOLMEX.DLL", "C:\\PROGRA~1\\TARNWICK\\QUARVO.DLL",
                             "C:\\PROGRA~1\\TARNWICK\\QVDRIV.EXE"};

// The file after the line for path was added, in a buffer of exactly the
// room the module is promised, so that the sanitizers see any byte beyond
// it; nothing when the file is left alone, which must then be unchanged.
std::optional<std::string> added(const std::string& file, const char* path)
{
    std::vector<char> text(file.size() + restart_line_room);
    memcpy(text.data(), file.data(), file.size());
    restart_line line{};
    if (add_restart_line(text.data(), file.size(), path, line) != 0) {
        EXPECT_EQ(std::string(text.data(), file.size()), file);
        return std::nullopt;
    }
    EXPECT_LE(line.at, file.size());
    EXPECT_LE(line.length, restart_line_room);
    return std::string(text.data(), file.size() + line.length);
}

class layout : public ::testing::TestWithParam<file_case> {};

TEST_P(layout, three_lines_where_the_reader_takes_them)
{
    const file_case& c = GetParam();
    std::optional<std::string> text = c.before.value_or("");
    for (const char* path : paths)
        if (text)
            text = added(*text, path);
    std::string lines;
    for (const char* path : paths)
        lines += "NUL="s + path + "\r\n";
    if (c.after)
        EXPECT_EQ(text, with_lines(*c.after, lines));
    else
        EXPECT_EQ(text, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(restart_file, layout, ::testing::ValuesIn(file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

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

// The longest lines: a new section and a line end that the file lacked come
// on top of the path.
TEST(longest_path, fits_in_the_room_of_a_line)
{
    for (size_t length : {258u, 259u}) {
        std::string path = dos_path_of_length(length);
        ASSERT_EQ(path.size(), length);
        ASSERT_TRUE(is_dos_path(path.c_str())) << path;
        for (std::string file : {"[boot]\r\na=1", "\xef\xbb\xbf[boot]", "[Rename]\r\nNUL=C:\\OLD.TMP"}) {
            SCOPED_TRACE(file + " with a path of " + std::to_string(length));
            std::string expected = file + "\r\n" + (file.find("[Rename]") ? "[Rename]\r\n" : "") + "NUL=" + path + "\r\n";
            EXPECT_EQ(added(file, path.c_str()), expected);
        }
    }
}

TEST(longest_path, one_longer_is_not_written)
{
    std::string path = dos_path_of_length(260);
    EXPECT_EQ(added("[boot]\r\na=1", path.c_str()), std::nullopt);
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
