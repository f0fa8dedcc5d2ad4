// The real qvdriv.exe, started with exact raw command lines, beside the
// stand-in product library.
#include <gtest/gtest.h>

#include <string>

#include "support/spawn.h"

namespace {

enum class library { full, bare, none };

class program_run : public ::testing::Test {
protected:
    void install(library with)
    {
        folder_ = make_temp_folder("qvrun");
        program_ = folder_ + "\\qvdriv.exe";
        ASSERT_TRUE(CopyFileA(built_program().c_str(), program_.c_str(), FALSE));
        if (with != library::none)
            ASSERT_TRUE(CopyFileA(built_double(with == library::full).c_str(),
                                  (folder_ + "\\quarvo.dll").c_str(), FALSE));
        log_ = folder_ + "\\calls.log";
        SetEnvironmentVariableA("QUARVO_LOG", log_.c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("QUARVO_LOG", nullptr);
        if (!folder_.empty())
            remove_tree(folder_);
    }

    spawn_result run(const std::string& line)
    {
        spawn_options options;
        options.folder = folder_;
        options.answer = IDNO;
        return spawn(program_, line, options);
    }
    std::string calls() { return read_file(log_); }

    std::string folder_, program_, log_;
};

constexpr char launched[] = "attach\nQuarvo_RunDLL 00000000 00000000 00000000 0\ndetach freed\n";

// What a run that chose the uninstall leaves: the product library is never
// loaded by the dispatch, and exactly one confirmation was answered No.
void expect_uninstall(const spawn_result& r, const std::string& calls)
{
    EXPECT_EQ(calls, "");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0u);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, "Quarvo Uninstall");
    EXPECT_EQ(r.boxes[0].text, "Are you sure you want to uninstall Tarnwick ?");
}

struct dispatch_case {
    const char* name;
    const char* words; // after the program's name
    bool uninstall;
};

// What only the whole program shows: the dispatch on the parser's result,
// the raw text's quoting reaching the parser, and the reordering after an
// ordinary word. The parser's and the splitter's own rules are rows of their
// tables.
constexpr dispatch_case dispatch_cases[] = {
    {"no_words", "", false},
    {"slash_switch", " /Uninstall", true},
    {"after_ordinary_word", " file /Uninstall", true},
    {"twice", " /Uninstall /Uninstall", true},
    {"unrecognised_after_the_switch", " /Uninstall /x", true},
    {"quoted_switch", " \"/Uninstall\"", true},
    {"quotes_inside_the_switch", " /Unin\"stall\"", true},
    {"escaped_quote_before_the_switch", " \\\"/Uninstall", false},
    {"unrecognised_after_ordinary_word", " file /x /Uninstall", false},
};

class dispatch : public program_run, public ::testing::WithParamInterface<dispatch_case> {};

TEST_P(dispatch, chooses_uninstall_only_for_the_switch)
{
    install(library::full);
    const dispatch_case& c = GetParam();
    spawn_result r = run(std::string("qvdriv.exe") + c.words);
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_FALSE(r.timed_out);
    if (c.uninstall) {
        expect_uninstall(r, calls());
    } else {
        EXPECT_EQ(calls(), launched);
        EXPECT_TRUE(r.boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(words, dispatch, ::testing::ValuesIn(dispatch_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(program_run, launches_with_an_empty_command_line)
{
    install(library::full);
    spawn_result r = run("");
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(calls(), launched);
}

// Split at its blank, the path would end in the word "-Uninstall\qvdriv.exe",
// which the parser reads as the switch.
TEST_F(program_run, quoted_program_path_with_blanks_is_one_word)
{
    install(library::full);
    std::string spaced = folder_ + "\\Program -Uninstall";
    ASSERT_TRUE(CreateDirectoryA(spaced.c_str(), nullptr));
    program_ = spaced + "\\qvdriv.exe";
    ASSERT_TRUE(CopyFileA(built_program().c_str(), program_.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(built_double(true).c_str(), (spaced + "\\quarvo.dll").c_str(), FALSE));

    spawn_result r = run("\"" + program_ + "\"");
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(calls(), launched);
    DeleteFileA(log_.c_str());

    expect_uninstall(run("\"" + program_ + "\" /Uninstall"), calls());
}

TEST_F(program_run, run_entry_gets_four_zeros_whatever_the_command_line)
{
    install(library::full);
    spawn_result r = run("qvdriv.exe \"some text\" 12 /x -o");
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(calls(), launched);
}

std::string words(int count, const char* last)
{
    std::string line = "qvdriv.exe";
    for (int i = 1; i < count - 1; ++i)
        line += " w" + std::to_string(i);
    return line + " " + last;
}

// The entry's own table holds 39 words and the null entry; a 40th word needs
// a table of its own. The last word is read either way.
TEST_F(program_run, table_boundary_loses_no_word)
{
    install(library::full);
    for (int count : {39, 40}) {
        std::string line = "q";
        for (int i = 1; i < count - 1; ++i)
            line += " a";
        SCOPED_TRACE(std::to_string(count) + " words");
        expect_uninstall(run(line + " /Uninstall"), calls());
        spawn_result r = run(line + " a");
        EXPECT_EQ(r.exit_code, 0u);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ(calls(), launched);
        DeleteFileA(log_.c_str());
    }
}

TEST_F(program_run, hundred_words_lose_none)
{
    install(library::full);
    expect_uninstall(run(words(100, "/Uninstall")), calls());
    spawn_result r = run(words(100, "last"));
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(calls(), launched);
}

TEST_F(program_run, longest_command_line_is_read_whole)
{
    install(library::full);
    std::string line = "qvdriv.exe";
    while (line.size() < 32000)
        line += " x";
    expect_uninstall(run(line + " /Uninstall"), calls());
}

TEST_F(program_run, missing_library_ends_quietly)
{
    install(library::none);
    spawn_result r = run("qvdriv.exe");
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.out + r.err, "");
}

// Returning from the process's entry ends only its first thread; a thread
// that the library left behind would keep the process alive for ever.
TEST_F(program_run, ends_while_a_thread_of_the_library_still_runs)
{
    install(library::full);
    SetEnvironmentVariableA("QUARVO_THREAD", "1");
    spawn_result r = run("qvdriv.exe");
    SetEnvironmentVariableA("QUARVO_THREAD", nullptr);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(calls().rfind("attach\nQuarvo_RunDLL 00000000 00000000 00000000 0\n", 0), 0u) << calls();
}

TEST_F(program_run, library_without_run_entry_is_loaded_and_freed)
{
    install(library::bare);
    spawn_result r = run("qvdriv.exe");
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(calls(), "attach\ndetach freed\n");
}

std::string normalised(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

TEST_F(program_run, unrecognised_options_are_reported_on_stderr)
{
    install(library::full);
    spawn_result r = run("qvdriv.exe /uninstall");
    std::string expected;
    for (char c : std::string("uuninstall"))
        expected += std::string("Command line option '") + c + "': Invalid argument\n";
    EXPECT_EQ(normalised(r.err), expected);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(calls(), launched);
}

TEST_F(program_run, stderr_for_an_unrecognised_option_before_the_switch)
{
    install(library::full);
    spawn_result r = run("qvdriv.exe /x /Uninstall");
    EXPECT_EQ(normalised(r.err), "Command line option 'x': Invalid argument\n"
                                 "Command line option 'x': Invalid argument\n");
    expect_uninstall(r, calls());
}

} // namespace
