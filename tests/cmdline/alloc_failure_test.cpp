#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "cmdline/cmdline.h"
#include "cmdline/options.h"

// The link wraps calloc: while fail_calloc is set every call fails.
static bool fail_calloc;
static int calloc_calls;
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __wrap_calloc(size_t count, size_t size)
{
    ++calloc_calls;
    return fail_calloc ? nullptr : __real_calloc(count, size);
}

namespace {

struct failing_calloc {
    failing_calloc() { fail_calloc = true; }
    ~failing_calloc() { fail_calloc = false; }
};

// Runs the allocation in a child whose calloc fails, and gives what the
// child wrote on standard output; the child must end with status 0.
template <class Allocation>
std::string output_of_failed(Allocation allocate)
{
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    // The child would write out what our own buffer still holds.
    fflush(stdout);
    pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        fail_calloc = true;
        allocate();
        _exit(3); // not reached: the failure ends the process
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return text;
}

TEST(copy_failure, says_so_on_standard_output_and_exits_with_status_zero)
{
    EXPECT_EQ(output_of_failed([] { copy_string_or_exit("qvdriv.exe /Uninstall"); }),
              "Insufficient memory allocating for strdup.\n");
}

TEST(word_table_failure, says_so_on_standard_output_and_exits_with_status_zero)
{
    std::string line = "q";
    for (int i = 1; i < 40; ++i)
        line += " a";
    EXPECT_EQ(output_of_failed([&] {
                  char* local[40];
                  word_table_for(line.c_str(), local);
              }),
              "Insufficient memory allocating for calloc.\n");
}

TEST(scan_map_failure, skips_the_reordering_and_touches_no_map)
{
    std::string program = "qvdriv.exe", file = "file", sw = "/Uninstall";
    std::vector<char*> words{program.data(), sw.data(), file.data(), nullptr};
    opt_reset();
    {
        failing_calloc failing;
        EXPECT_EQ(opt_get(3, words.data(), "'200:Uninstall'"), 200);
    }
    EXPECT_EQ(opt_get(3, words.data(), "'200:Uninstall'"), -1);

    // With the switch after an ordinary word the options stop at that word.
    std::vector<char*> late{program.data(), file.data(), sw.data(), nullptr};
    opt_reset();
    failing_calloc failing;
    EXPECT_EQ(opt_get(3, late.data(), "'200:Uninstall'"), -1);
    EXPECT_EQ(late[1], file.data());
    EXPECT_EQ(opt_index, 1);
}

TEST(scan_map, is_not_allocated_without_words)
{
    std::string program = "qvdriv.exe";
    std::vector<char*> words{program.data(), nullptr};
    opt_reset();
    calloc_calls = 0;
    EXPECT_EQ(opt_get(1, words.data(), "'200:Uninstall'"), -1);
    EXPECT_EQ(calloc_calls, 0);
}

} // namespace
