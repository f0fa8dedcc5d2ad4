// The program's globals as a new process has them: a test that runs the
// uninstall, or a part of it, several times in one process puts them back
// before each run.
#pragma once

#include <string.h>

#include "uninstall/plan.h"
#include "uninstall/record.h"
#include "osdep/windows_version.h"
#include "restart/restart.h"

inline void reset_program_state()
{
    memset(install_dir, 0, sizeof install_dir);
    memset(install_files, 0, sizeof install_files);
    memset(install_shortcut, 0, sizeof install_shortcut);
    install_record_read = install_record_unreadable = 0;
    windows_nt_tested = windows_nt_answer = windows_major_version = 0;
}
