/*
 * Feeds hand-made word tables to the option parser and compares what comes back: the results in
 * order, the final order of the words, opt_index and the text on stderr. A parse object owns the
 * words and the option table and resets the parser when it is built; its all() then drives opt_get
 * until -1. The parser keeps its state in globals, so two parses cannot be interleaved, and one
 * that was built before another ran needs opt_reset before its own run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/options.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// In a quoted entry the text before the colon gives the code that opt_get returns, and the name
// follows it. A further colon, as in '1:Out:', says that the option takes an argument.
constexpr char program_table[] = "'200:Uninstall'";

// One result of opt_get, with its argument where it has one.
struct result {
    int code;
    std::string arg = "";
    // Tells an empty argument from none: "/o:" gives an empty arg with has_arg true, while a plain
    // switch leaves it false.
    bool has_arg = false;
    bool operator==(const result&) const = default;
};
// Lets a failed comparison show the results. The code prints as a number, so '?' appears as 63.
std::ostream& operator<<(std::ostream& os, const result& r)
{
    return os << r.code << (r.has_arg ? " arg '" + r.arg + "'" : "");
}
result with_arg(int code, const char* arg) { return {code, arg, true}; }

// A word table as the entry has it: word 0 is the program, then the words,
// then a null entry. The option table sits at the very end of its own heap
// block, so that a read past it is caught by the sanitizer.
class parse {
public:
    parse(std::vector<std::string> words, const char* table = program_table)
        : table_(std::make_unique<char[]>(std::strlen(table) + 1))
    {
        std::strcpy(table_.get(), table);
        texts_.push_back("qvdriv.exe");
        for (auto& w : words)
            texts_.push_back(w);
        // The pointers are taken once texts_ is complete, because a later push_back could move the
        // strings and leave earlier pointers dangling.
        for (auto& t : texts_)
            table_words_.push_back(t.data());
        // Not part of count(), so the null entry stands at index count().
        table_words_.push_back(nullptr);
        // The parser's globals outlive a test; without this a new parse would start from what the
        // previous one left.
        opt_reset();
    }

    // Calls opt_get until -1 (at most a bound, in case it never ends).
    std::vector<result> all()
    {
        // The final -1 is kept in the list. A parser that does not end leaves 1000 results without
        // it, so the comparison fails instead of hanging.
        std::vector<result> results;
        for (int i = 0; i < 1000; ++i) {
            int code = opt_get(count(), table_words_.data(), table_.get());
            // opt_arg is a global that the next call may change, so its text is copied into the
            // result at once.
            results.push_back(opt_arg ? with_arg(code, opt_arg) : result{code});
            if (code == -1)
                break;
        }
        return results;
    }

    std::vector<std::string> order() const
    {
        // Leaves out the program at the front and the null entry at the back, which could not be
        // made into a string.
        return std::vector<std::string>(table_words_.begin() + 1, table_words_.end() - 1);
    }
    int count() const { return static_cast<int>(texts_.size()); }

private:
    std::unique_ptr<char[]> table_;
    std::vector<std::string> texts_;
    std::vector<char*> table_words_;
};

struct parse_case {
    const char* name;
    std::vector<std::string> words;
    const char* table;
    std::vector<result> results;
    // The program is word 0, so 1 means that no word was used up and 3 that two were.
    int index_after; // opt_index after -1
};

class parsing : public ::testing::TestWithParam<parse_case> {};

TEST_P(parsing, returns_each_option_then_minus_one)
{
    const parse_case& c = GetParam();
    parse p(c.words, c.table);
    // Keeps the error texts out of the test's output. Only one capture can be open at a time, so
    // it has to be ended below even though its text is dropped.
    CaptureStderr();
    EXPECT_EQ(p.all(), c.results);
    GetCapturedStderr();
    EXPECT_EQ(opt_index, c.index_after);
    EXPECT_EQ(opt_arg, nullptr);
}

// Returned for an unrecognised letter and for a missing argument alike; the two differ in the
// message.
constexpr int Q = '?';
constexpr int end = -1;

// A scan goes over the words first and stops at an error, which costs one '?'; reading then starts
// from the front. So "/uninstall" gives 1 + 9 errors, and "/UninstallX" gives '?' for X from the
// scan, then 200, then '?' for X again. With "file" in front, -1 follows the scan's error at once.
// The earlier table entry wins: with U listed before the long name, "/Uninstall" gives 'U' and
// then eight errors for the remaining letters.
const parse_case parse_cases[] = {
    {"no_words", {}, program_table, {{end}}, 1},
    {"slash", {"/Uninstall"}, program_table, {{200}, {end}}, 2},
    {"dash", {"-Uninstall"}, program_table, {{200}, {end}}, 2},
    {"after_ordinary_word", {"file", "/Uninstall"}, program_table, {{200}, {end}}, 2},
    {"among_words", {"a", "/Uninstall", "b"}, program_table, {{200}, {end}}, 2},
    {"twice", {"/Uninstall", "/Uninstall"}, program_table, {{200}, {200}, {end}}, 3},
    {"letter_case", {"/uninstall"}, program_table, {{Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {end}}, 2},
    {"shortened", {"/Uninstal"}, program_table, {{Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {end}}, 2},
    {"shortened_more", {"/Uninst"}, program_table, {{Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {end}}, 2},
    {"name_goes_on", {"/UninstallX"}, program_table, {{Q}, {200}, {Q}, {end}}, 2},
    {"unrecognised_first", {"/x", "/Uninstall"}, program_table, {{Q}, {Q}, {200}, {end}}, 3},
    {"unrecognised_after_word", {"file", "/x", "/Uninstall"}, program_table, {{Q}, {end}}, 1},
    // After a scan error the words keep their order, so a switch behind an
    // ordinary word is never read, even one that the scan had marked.
    {"switch_then_unrecognised_after_word", {"file", "/Uninstall", "/x"}, program_table, {{Q}, {end}}, 1},
    {"double_dash", {"--", "/Uninstall"}, program_table, {{end}}, 2},
    {"double_dash_word", {"--Uninstall"}, program_table, {{end}}, 2},
    {"slash_dash", {"/-", "/Uninstall"}, program_table, {{end}}, 2},
    {"lone_dash", {"-", "/Uninstall"}, program_table, {{end}}, 2},
    {"lone_slash", {"/", "/Uninstall"}, program_table, {{end}}, 2},
    {"ordinary_only", {"a", "b"}, program_table, {{end}}, 1},
    {"single_before_long", {"/Uninstall"}, "U'200:Uninstall'",
     {{Q}, {'U'}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {Q}, {end}}, 2},
    {"argument_joined", {"/ofile"}, "o:", {with_arg('o', "file"), {end}}, 2},
    {"argument_after_colon", {"/o:file"}, "o:", {with_arg('o', "file"), {end}}, 2},
    {"argument_next_word", {"/o", "file"}, "o:", {with_arg('o', "file"), {end}}, 3},
    {"argument_empty", {"/o:", "next"}, "o:", {with_arg('o', ""), {end}}, 2},
    {"argument_colon", {"/o::x"}, "o:", {with_arg('o', ":x"), {end}}, 2},
    {"argument_switch_word", {"/o", "/Uninstall"}, "o:", {with_arg('o', "/Uninstall"), {end}}, 3},
    {"argument_missing", {"/o"}, "o:", {{Q}, {Q}, {end}}, 2},
    {"grouped", {"-ab", "x"}, "ab:", {{'a'}, with_arg('b', "x"), {end}}, 3},
    {"long_argument_joined", {"/Outname"}, "'1:Out:'", {with_arg(1, "name"), {end}}, 2},
    {"long_argument_colon", {"/Out:name"}, "'1:Out:'", {with_arg(1, "name"), {end}}, 2},
    {"long_argument_next", {"/Out", "name"}, "'1:Out:'", {with_arg(1, "name"), {end}}, 3},
    {"code_hex", {"/a"}, "'0x10:a'", {{16}, {end}}, 2},
    {"code_octal", {"/a"}, "'010:a'", {{8}, {end}}, 2},
    {"code_character", {"/a"}, "'x:a'", {{'x'}, {end}}, 2},
    {"later_entry", {"/b", "/Two"}, "a'7:One'b'9:Two'", {{'b'}, {9}, {end}}, 3},
};

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(words, parsing, ::testing::ValuesIn(parse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(parsing_order, moves_options_and_their_arguments_ahead_of_ordinary_words)
{
    parse p({"a", "/o", "file", "b"}, "o:");
    EXPECT_EQ(p.all(), (std::vector<result>{with_arg('o', "file"), {end}}));
    EXPECT_EQ(p.order(), (std::vector<std::string>{"/o", "file", "a", "b"}));
    // Index 3 is "a", the first ordinary word: the program is 0, "/o" is 1 and its argument "file"
    // is 2.
    EXPECT_EQ(opt_index, 3);
}

TEST(parsing_order, keeps_each_group_in_its_former_order)
{
    parse p({"a", "/Uninstall", "b", "c", "-Uninstall", "d"});
    EXPECT_EQ(p.all(), (std::vector<result>{{200}, {200}, {end}}));
    EXPECT_EQ(p.order(), (std::vector<std::string>{"/Uninstall", "-Uninstall", "a", "b", "c", "d"}));
    EXPECT_EQ(opt_index, 3);
}

// The scan's error at x leaves even the valid switch behind "file", where reading does not get to
// it.
TEST(parsing_order, is_left_alone_after_a_scan_error)
{
    parse p({"file", "/x", "/Uninstall"});
    p.all();
    EXPECT_EQ(p.order(), (std::vector<std::string>{"file", "/x", "/Uninstall"}));
}

TEST(parsing_order, file_then_switch_reads_switch_first)
{
    parse p({"file", "/Uninstall"});
    p.all();
    EXPECT_EQ(p.order(), (std::vector<std::string>{"/Uninstall", "file"}));
}

// Runs the parse to its end, so a given parse yields its messages once.
std::string reports_of(parse& p)
{
    CaptureStderr();
    p.all();
    return GetCapturedStderr();
}

// Builds one message line for each letter, repeats included; the ending is the C library's wording
// for EINVAL.
std::string unrecognised(const std::string& letters)
{
    std::string text;
    for (char c : letters)
        text += std::string("Command line option '") + c + "': Invalid argument\n";
    return text;
}

TEST(reporting, names_each_unrecognised_letter)
{
    parse p({"/uninstall"});
    // Ten lines for nine letters: the scan reports the first u, then reading reports it again with
    // the rest.
    EXPECT_EQ(reports_of(p), unrecognised("uuninstall"));
}

// Both the scan and the reading report the missing argument, hence two equal lines. In "-ab" the
// message names b alone, since a needs no argument.
TEST(reporting, missing_argument_is_reported_with_the_option_as_typed)
{
    parse single({"/o"}, "o:");
    EXPECT_EQ(reports_of(single), "Missing argument for option 'o': Invalid argument\n"
                                      "Missing argument for option 'o': Invalid argument\n");
    parse grouped({"-ab"}, "ab:");
    EXPECT_EQ(reports_of(grouped), "Missing argument for option 'b': Invalid argument\n"
                                   "Missing argument for option 'b': Invalid argument\n");
    parse named({"/Out"}, "'1:Out:'");
    EXPECT_EQ(reports_of(named), "Missing argument for option 'Out': Invalid argument\n"
                                 "Missing argument for option 'Out': Invalid argument\n");
}

TEST(reporting, long_option_text_is_cut_to_fit_the_message)
{
    std::string name(200, 'n');
    std::string table = "'1:" + name + ":'";
    parse p({"/" + name}, table.c_str());
    // Of the 200 letters the message keeps the first 45, and the text after the name still comes
    // whole.
    std::string line = "Missing argument for option '" + name.substr(0, 45) + "': Invalid argument\n";
    EXPECT_EQ(reports_of(p), line + line);
}

TEST(reporting, switched_off_before_the_first_call_silences_the_scan_only)
{
    parse p({"/x"});
    opt_state_refs refs{};
    // Fills refs with the addresses of the parser's own variables, so the write through
    // refs.report changes the parser's setting.
    opt_state(&refs);
    ASSERT_EQ(refs.index, &opt_index);
    ASSERT_EQ(refs.arg, &opt_arg);
    *refs.report = 0;
    // One line instead of the usual two: the scan's message is gone, while the one from reading
    // the same letter still comes.
    EXPECT_EQ(reports_of(p), unrecognised("x"));
}

TEST(reporting, errno_is_einval_after_an_error)
{
    parse p({"/x"});
    // Cleared so that an EINVAL left by an earlier test cannot pass for this one. The value is
    // looked at after the whole parse and the end of the capture, so it has to outlast both.
    errno = 0;
    CaptureStderr();
    EXPECT_EQ(p.all().front().code, '?');
    GetCapturedStderr();
    EXPECT_EQ(errno, EINVAL);
}

// A second line after opt_reset is scanned and reordered again: its switch
// behind an ordinary word is read, as the first line's was. Without a new
// scan pass the words stay in their order and the switch is never reached.
TEST(reset, starts_over_with_a_new_scan)
{
    // Built before first runs, so that the reset in its constructor cannot account for its result;
    // the explicit opt_reset below has to do it.
    parse second({"other", "more", "/Uninstall"});
    parse first({"file", "/Uninstall"});
    EXPECT_EQ(first.all(), (std::vector<result>{{200}, {end}}));
    EXPECT_EQ(first.order(), (std::vector<std::string>{"/Uninstall", "file"}));
    EXPECT_EQ(opt_permuted, 1);
    opt_reset();
    EXPECT_EQ(opt_permuted, 0);
    EXPECT_EQ(second.all(), (std::vector<result>{{200}, {end}}));
    EXPECT_EQ(second.order(), (std::vector<std::string>{"/Uninstall", "other", "more"}));
    EXPECT_EQ(opt_index, 2);
}

// Tables that end inside an entry: the parser must stop at their end. The
// results are whatever the readable part gives; what matters is that the
// parse ends and stays inside the table.
TEST(malformed_tables, are_read_no_further_than_their_end)
{
    for (const char* table : {"'200:Uninstall", "'", "'2", "'20", "'2:", "'2:Un", "'0x", "a'", "o:'1",
                              "'200:Uninstall:", "'x"}) {
        for (auto words : std::vector<std::vector<std::string>>{{"/Uninstall"}, {"/U", "x"}, {"/2", "/a"}}) {
            parse p(words, table);
            CaptureStderr();
            std::vector<result> results = p.all();
            GetCapturedStderr();
            // A last result other than -1 means that all() ran into its bound.
            EXPECT_EQ(results.back().code, -1) << table;
        }
    }
}

TEST(malformed_tables, long_entry_without_closing_quote_never_matches)
{
    parse p({"/Uninstall"}, "'200:Uninstall");
    CaptureStderr();
    std::vector<result> results = p.all();
    GetCapturedStderr();
    // The other results are left open; what counts is that an unclosed entry does not yield its
    // code.
    for (const result& r : results)
        EXPECT_NE(r.code, 200);
}

} // namespace
