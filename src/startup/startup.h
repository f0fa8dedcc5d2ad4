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
