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
    DWORD timeout_ms = 20000;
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

// A fresh, empty folder under the temporary folder; removed with its contents
// by remove_tree.
std::string make_temp_folder(const char* prefix);
void remove_tree(const std::string& folder);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
