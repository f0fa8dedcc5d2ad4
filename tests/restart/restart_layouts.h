// Restart files as other programs leave them, and what each reads as once
// our three lines are added: the program files' lines, in order, where the
// mark stands. Run on the host against the text rules alone, and under Wine
// through the real file, read back with Windows' own profile reader.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace restart_layouts {

using namespace std::string_literals;

inline const std::string ours = "<our lines>";

// The bytes with our lines in place of the mark.
inline std::string with_lines(std::string text, const std::string& lines)
{
    size_t at = text.find(ours);
    return at == std::string::npos ? text : text.replace(at, ours.size(), lines);
}

// A section as large as other programs may leave: far beyond the 32 KB and
// 64 KB that profile buffers are, with lines that have no equals sign.
inline std::string large_section()
{
    std::string lines;
    for (int i = 0; i < 4000; ++i)
        lines += (i % 10 ? "NUL=C:\\Old\\leftover-" : "no equals sign ") + std::to_string(i) + ".tmp\r\n";
    return lines;
}

struct file_case {
    const char* name;
    std::optional<std::string> before;
    std::optional<std::string> after; // nothing when nothing may be scheduled
};

// A case shows as its name in the tests' messages.
inline void PrintTo(const file_case& c, std::ostream* out)
{
    *out << c.name;
}

inline const file_case file_cases[] = {
    {"missing_file", std::nullopt, "[Rename]\r\n" + ours},
    {"empty_file", "", "[Rename]\r\n" + ours},
    {"other_sections_only", "[boot]\r\nshell=x\r\n", "[boot]\r\nshell=x\r\n[Rename]\r\n" + ours},
    {"last_line_unterminated", "[boot]\r\nshell=x", "[boot]\r\nshell=x\r\n[Rename]\r\n" + ours},
    {"lines_of_other_programs_kept",
     "[boot]\r\na=1\r\n[Rename]\r\n; left by another program\r\nNUL=C:\\Old\\one.tmp\r\nno equals sign\r\n"
     "C:\\New.dll=C:\\Old.dll\r\nNUL=C:\\Old\\one.tmp\r\n\r\n[Other]\r\nk=v\r\n",
     "[boot]\r\na=1\r\n[Rename]\r\n; left by another program\r\nNUL=C:\\Old\\one.tmp\r\nno equals sign\r\n"
     "C:\\New.dll=C:\\Old.dll\r\nNUL=C:\\Old\\one.tmp\r\n" +
         ours + "\r\n[Other]\r\nk=v\r\n"},
    {"section_last_unterminated", "[Rename]\r\nNUL=C:\\Old.tmp", "[Rename]\r\nNUL=C:\\Old.tmp\r\n" + ours},
    {"unix_line_ends_kept", "[Rename]\nNUL=C:\\Old.tmp\n[Other]\nk=v\n",
     "[Rename]\nNUL=C:\\Old.tmp\n" + ours + "[Other]\nk=v\n"},
    {"header_other_case_with_blanks", "  [rename]  \r\n\r\n[x]\r\n", "  [rename]  \r\n" + ours + "\r\n[x]\r\n"},
    // Two sections of the name: the lines would have to go inside the first,
    // which no edit can do so that a stop leaves the old file or the new.
    {"first_of_two_sections", "[Rename]\r\nNUL=C:\\1\r\n[Other]\r\n[Rename]\r\nNUL=C:\\2\r\n", std::nullopt},
    {"similar_names_are_other_sections", "[Renamed]\r\nNUL=C:\\1\r\n[Rename.x]\r\n",
     "[Renamed]\r\nNUL=C:\\1\r\n[Rename.x]\r\n[Rename]\r\n" + ours},
    {"large_section", "[Rename]\r\n" + large_section() + "[Other]\r\nk=v\r\n",
     "[Rename]\r\n" + large_section() + ours + "[Other]\r\nk=v\r\n"},
    {"header_is_the_last_line_unterminated", "[boot]\r\na=1\r\n[Rename]", "[boot]\r\na=1\r\n[Rename]\r\n" + ours},
    {"empty_section_between_others", "[boot]\r\na=1\r\n[Rename]\r\n[Other]\r\nk=v\r\n",
     "[boot]\r\na=1\r\n[Rename]\r\n" + ours + "[Other]\r\nk=v\r\n"},
    {"unix_line_ends_other_case_between_sections",
     "[boot]\na=1\n[RENAME]\nNUL=C:\\Old.tmp\n; a note\nnot a key and value\n[Other]\nk=v",
     "[boot]\na=1\n[RENAME]\nNUL=C:\\Old.tmp\n; a note\nnot a key and value\n" + ours + "[Other]\nk=v"},
    // A NUL line before any section header is no part of the section.
    {"lines_before_any_section", "stray line\r\n; comment\r\nNUL=C:\\Stray.tmp\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n",
     "stray line\r\n; comment\r\nNUL=C:\\Stray.tmp\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n" + ours},
    {"blank_lines_only", "\r\n \t\r\n", "\r\n \t\r\n[Rename]\r\n" + ours},
    {"indented_lines_and_blank_ones_after",
     "[Rename]\r\n\tNUL = C:\\Old.tmp \r\n   \r\n\r\n[Other]\r\n",
     "[Rename]\r\n\tNUL = C:\\Old.tmp \r\n" + ours + "   \r\n\r\n[Other]\r\n"},
    {"line_longer_than_64k", "[Rename]\r\n;" + std::string(70000, 'x') + "\r\nNUL=C:\\Old.tmp\r\n[Other]\r\n",
     "[Rename]\r\n;" + std::string(70000, 'x') + "\r\nNUL=C:\\Old.tmp\r\n" + ours + "[Other]\r\n"},
    {"bytes_beyond_ascii", "[boot]\r\nname=\xe9t\xe9\0\xff\r\n[Rename]\r\nNUL=C:\\Caf\xe9.tmp\r\n"s,
     "[boot]\r\nname=\xe9t\xe9\0\xff\r\n[Rename]\r\nNUL=C:\\Caf\xe9.tmp\r\n"s + ours},
    // Lines end at a carriage return alone too.
    {"carriage_returns_only", "[boot]\ra=1\r[Rename]\rNUL=C:\\Old.tmp\r[Other]\rk=v\r",
     "[boot]\ra=1\r[Rename]\rNUL=C:\\Old.tmp\r" + ours + "[Other]\rk=v\r"},
    {"carriage_returns_only_unterminated", "[Rename]\rNUL=C:\\Old.tmp", "[Rename]\rNUL=C:\\Old.tmp\r\n" + ours},
    {"line_feed_then_carriage_return", "[Rename]\n\rNUL=C:\\Old.tmp\n\r[Other]\n\r",
     "[Rename]\n\rNUL=C:\\Old.tmp\n" + ours + "\r[Other]\n\r"},
    // The reader skips a UTF-8 byte-order mark at the start of the file.
    {"utf8_mark_before_the_header", "\xef\xbb\xbf[Rename]\r\nNUL=C:\\Old.tmp\r\n[Other]\r\n",
     "\xef\xbb\xbf[Rename]\r\nNUL=C:\\Old.tmp\r\n" + ours + "[Other]\r\n"},
    {"utf8_mark_alone", "\xef\xbb\xbf", "\xef\xbb\xbf[Rename]\r\n" + ours},
    // and blanks inside the brackets, and what follows the last one.
    {"blanks_inside_the_brackets", "[ Rename ]\r\nNUL=C:\\Old.tmp\r\n[Other]\r\n",
     "[ Rename ]\r\nNUL=C:\\Old.tmp\r\n" + ours + "[Other]\r\n"},
    {"tab_inside_and_ctrl_z_after_the_brackets", "[\tRENAME ]\x1a\r\n\r\n[x]\r\n",
     "[\tRENAME ]\x1a\r\n" + ours + "\r\n[x]\r\n"},
    {"comment_after_the_header", "[Rename] ; for the restart\r\nNUL=C:\\Old.tmp\r\n",
     "[Rename] ; for the restart\r\nNUL=C:\\Old.tmp\r\n" + ours},
    // The last bracket closes the name, so these name other sections; a
    // line with no closing bracket is an ordinary one.
    {"two_closing_brackets", "[Rename]]\r\nNUL=C:\\1\r\n", "[Rename]]\r\nNUL=C:\\1\r\n[Rename]\r\n" + ours},
    {"no_closing_bracket", "[Rename\r\nNUL=C:\\1\r\n", "[Rename\r\nNUL=C:\\1\r\n[Rename]\r\n" + ours},
    {"unclosed_bracket_inside_the_section", "[Rename]\r\nNUL=C:\\1\r\n[note\r\n[Other]\r\n",
     "[Rename]\r\nNUL=C:\\1\r\n[note\r\n" + ours + "[Other]\r\n"},
    // DOS ended a text file at a Ctrl-Z, and its readers stop there: the
    // line goes before one that ends the file.
    {"ctrl_z_ends_the_file", "[boot]\r\na=1\r\n\x1a", "[boot]\r\na=1\r\n[Rename]\r\n" + ours + "\x1a"},
    {"ctrl_z_ends_the_section", "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n\x1a",
     "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n" + ours + "\x1a"},
    {"ctrl_z_ends_the_last_line", "[Rename]\r\nNUL=C:\\Old.tmp\x1a", "[Rename]\r\nNUL=C:\\Old.tmp\r\n" + ours + "\x1a"},
    {"ctrl_z_then_blanks", "[boot]\r\na=1\x1a\r\n \x1a", "[boot]\r\na=1\r\n[Rename]\r\n" + ours + "\x1a\r\n \x1a"},
    {"ctrl_z_alone", "\x1a", "[Rename]\r\n" + ours + "\x1a"},
    {"second_header_right_after_the_first", "[Rename]\r\nNUL=C:\\1\r\n[Rename]\r\nNUL=C:\\2\r\n", std::nullopt},
    // A file in UTF-16 is read as such: ANSI bytes would be no line of it.
    {"utf16_little_endian", "\xff\xfe[\0R\0e\0n\0a\0m\0e\0]\0\r\0\n\0"s, std::nullopt},
    {"utf16_big_endian", "\xfe\xff\0[\0R\0e\0n\0a\0m\0e\0]\0\r\0\n"s, std::nullopt},
    {"utf16_mark_alone", "\xff\xfe", std::nullopt},
};

} // namespace restart_layouts
