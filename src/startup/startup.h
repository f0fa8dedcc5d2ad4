// Start-up and dispatch: the launch of the product, or the uninstall.
#pragma once

#include <windows.h>

// The option table of the program: one long entry, code 200.
constexpr char program_options[] = "'200:Uninstall'";
constexpr int option_uninstall = 200;

// The whole run: reads the options and either uninstalls or launches.
int start_program();

// Loads the product library and calls its run entry.
int run_product_entry();

// Takes the current folder and the PATH out of the search for libraries
// loaded by bare name, where Windows offers the call: only the program's own
// folder and the system folders are searched, so a planted product library
// is never found.
void restrict_library_search();
