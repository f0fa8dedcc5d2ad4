// Starts a Windows program with an exact raw command line (Wine's own
// launcher would quote it anew), collects its output and exit status, and can
// answer the message boxes it shows.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

struct seen_box {
    std::string caption;
    std::string text;
};

struct spawn_result {
    DWORD exit_code = 0;
    bool timed_out = false;
    std::string out;
    std::string err;
    std::vector<seen_box> boxes;
};

struct spawn_options {
    std::string folder;          // current folder of the child; empty for ours
    int answer = IDCANCEL;       // button that closes each box the child shows
    // Generous: the first program on a display waits for Wine's desktop.
    DWORD timeout_ms = 60000;
};

spawn_result spawn(const std::string& program, const std::string& raw_command_line,
                   const spawn_options& options = {});

// Paths of what the build made, in the form Windows calls take.
std::string built_program();             // qvdriv.exe
std::string built_double(bool exports);  // quarvo.dll with or without its exports

// A Unix path as Windows calls under Wine take it: on drive Z.
std::string windows_path(const std::string& unix_path);

// The trash's info/ folder in the HOME that Wine's Recycle Bin uses (Wine
// keeps HOME from Windows programs; tools/test.sh passes it as QVDRIV_HOME).
// Empty when QVDRIV_HOME is not set.
std::string trash_info_folder();

// The original paths that the trash's entries record, as Unix paths.
std::vector<std::string> trash_originals();

// Whether the trash holds what was at windows_path: an entry whose original
// ends in the path's last two parts, its folder and its name (the tests'
// temporary folders have names of their own, so an entry that an earlier
// test left for a file of the same name does not count).
bool in_trash(const std::string& windows_path);

// Takes everything out of that trash, for a test that starts from an empty
// one. False when QVDRIV_HOME is not set: the trash of a real HOME is never
// touched.
bool empty_trash();

// A fresh, empty folder under the temporary folder; removed with its contents
// by remove_tree. When none can be made the test fails and the name is empty,
// which remove_tree passes over.
std::string make_temp_folder(const char* prefix);
void remove_tree(const std::string& folder);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
