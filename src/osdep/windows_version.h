// Which Windows the program runs on, asked once per run.
#pragma once

extern int windows_nt_tested;     // 1 once is_windows_nt has asked Windows
extern int windows_nt_answer;     // its answer, kept for the rest of the run
extern int windows_major_version; // the major version it was told (6 for Vista)

// 1 on Windows NT, 0 on Windows 95 and Win32s. Asks GetVersion at the first
// call only.
int is_windows_nt();

// 1 on NT 6.0 (Vista) and later, where rights are given only on asking.
inline int is_vista_or_later()
{
    return is_windows_nt() && windows_major_version >= 6;
}
