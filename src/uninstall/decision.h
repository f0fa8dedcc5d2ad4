// The one decision of the uninstall: whether it can remove the product
// whole, asked after the record is read and before anything is removed.
#pragma once

#include "osdep/osdep.h"

enum class removal { whole, refused, lacks_rights };

// 1 once decide_removal answered whole in this run. The product library's
// unregistration, the listed files and the scheduling of the program files
// act only then, so that the product is removed whole or not at all.
extern int product_removable;

// In this order; the last is the program itself, which cannot go while it runs.
constexpr const char* program_files[] = {"holmex.dll", "quarvo.dll", "qvdriv.exe"};
constexpr int program_file_count = sizeof program_files / sizeof *program_files;

// install_dir joined with name into path; false when it does not fit.
bool program_file_path(path_buffer& path, const char* name);

// Decides, and sets product_removable. whole when the install folder is
// usable (one full path, a folder that is there, on a drive that the
// restart reaches), every program-file path fits, the deletions at restart
// can be written (forecast_restart) and the protected folders were worked
// out whole. lacks_rights when only Windows' refusal for want of rights
// stands in the way; refused for every other no.
removal decide_removal();
