// The sandbox that a test handing the shell the profile's folders must run
// in: Wine links those folders to the unix home, and a shell delete of one
// can take the whole home with it.
#pragma once

#include <string>

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "support/prefix_state.h"
#include "support/spawn.h"

inline std::string environment(const char* name)
{
    char text[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    return n > 0 && n < sizeof text ? text : "";
}

// The folder of a shell folder number (CSIDL_...), as the shell names it.
inline std::string shell_folder(int number)
{
    char path[MAX_PATH] = "";
    EXPECT_EQ(SHGetFolderPathA(nullptr, number, nullptr, 0, path), S_OK) << number;
    return path;
}

// Empty when this run has a home and a Wine prefix of its own: the home
// that Wine's trash uses (QVDRIV_HOME, as tools/test.sh passes it) lies in a
// temporary folder, and it is what this prefix's Desktop shows. Otherwise
// what is wrong, for the test to refuse to run.
inline std::string sandbox_problem()
{
    std::string home = environment("QVDRIV_HOME");
    if (home.empty())
        return "QVDRIV_HOME (the HOME whose trash Wine uses) is not set";
    std::string temp = environment("TMPDIR");
    if (temp.empty())
        temp = "/tmp";
    while (temp.size() > 1 && temp.back() == '/')
        temp.pop_back();
    if (home.rfind(temp + "/", 0) != 0 || home.find("/..") != std::string::npos)
        return "QVDRIV_HOME " + home + " is not in the temporary folder " + temp;
    std::string mark = "qvdriv-sandbox-" + std::to_string(GetCurrentProcessId());
    put_file(windows_path(home) + "\\" + mark, "");
    bool shown = file_exists(shell_folder(CSIDL_DESKTOPDIRECTORY) + "\\" + mark);
    DeleteFileA((windows_path(home) + "\\" + mark).c_str());
    if (!shown)
        return "the Desktop of this Wine prefix is not QVDRIV_HOME " + home;
    return "";
}
